// The fault switches of one input: start steps (VCARD_STEP_…) made to fail with a chosen result until
// switched back to S_OK. Not locked: the input guards them with its own lock.
#pragma once

#include "card/CardSDK.h"

#include <map>

namespace vcard {

class StepFaults {
public:
    void set(int step, HRESULT result)
    {
        if (result == CardSDK::S_OK) {
            m_results.erase(step);
        } else {
            m_results[step] = result;
        }
    }
    // What step answers now: S_OK unless it was made to fail.
    HRESULT result(int step) const
    {
        const auto found = m_results.find(step);
        return found == m_results.end() ? CardSDK::S_OK : found->second;
    }

private:
    std::map<int, HRESULT> m_results;
};

} // namespace vcard
