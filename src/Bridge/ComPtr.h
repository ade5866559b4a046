// Owner of one reference to a card SDK object: released when the owner goes, never twice.
#pragma once

#include "card/CardSDK.h"

#include <utility>

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    // Takes over a reference the caller already holds (a factory's or QueryInterface's result).
    static ComPtr adopt(T* object)
    {
        ComPtr p;
        p.m_object = object;
        return p;
    }
    // Adds a reference of its own.
    static ComPtr retain(T* object)
    {
        if (object) {
            object->AddRef();
        }
        return adopt(object);
    }
    ComPtr(const ComPtr& other) : m_object(other.m_object)
    {
        if (m_object) {
            m_object->AddRef();
        }
    }
    ComPtr(ComPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~ComPtr() { reset(); }

    void reset()
    {
        if (T* object = std::exchange(m_object, nullptr)) {
            object->Release();
        }
    }
    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    // For out parameters: releases what is held and hands out the slot.
    T** put()
    {
        reset();
        return &m_object;
    }

private:
    T* m_object = nullptr;
};

// The object's interface iid, or an empty pointer when it offers none.
template <typename T>
ComPtr<T> queryInterface(IUnknown* object, const REFIID& iid)
{
    if (!object) {
        return {};
    }
    void* out = nullptr;
    if (!CardSDK::succeeded(object->QueryInterface(iid, &out)) || !out) {
        return {};
    }
    return ComPtr<T>::adopt(static_cast<T*>(out));
}
