// Fills a channel's services with the application's own recorder and picture readers.
#pragma once

#include "Capture/ChannelRecorder.h"

// services with every empty entry but the audio output filled: the movie recorder (its threads named
// after channelIndex), the slate reader and the camera-letter reader. An empty audio output stays empty:
// the monitor then takes the default device.
CaptureServices withDefaultServices(CaptureServices services, int channelIndex);
