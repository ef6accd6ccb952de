#pragma once
// The microphone the user chose for dictation, and which of the devices the
// engine page sees it stands for. The page's device ids can change between
// sessions, so a choice is kept by its name and its id: the id is tried
// first, then the name. A chosen device that is not there falls back to the
// default device; the choice is kept for when it comes back.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace quelvar {

// One audio input as the page names it.
struct MicrophoneDevice {
    std::string name;  // the device's label
    std::string id;    // the page's deviceId
    bool operator==(const MicrophoneDevice&) const = default;
};

// What the page reported: the audio inputs, and whether it may see them at
// all (their names stay hidden until the microphone has been allowed once).
struct MicrophoneList {
    bool granted = false;
    std::vector<MicrophoneDevice> devices;
};

// How a stored choice maps onto the devices seen now.
enum class MicrophonePick {
    windowsDefault,  // no choice: the system's default device
    byId,            // the stored id is there
    byName,          // the id is not, but a device of the stored name is (its id changed)
    gone,            // the page lists its devices and the chosen one is not among them
    unverified,      // the page shows no names yet: the stored id is tried as it is
};

struct MicrophoneChoice {
    MicrophonePick pick = MicrophonePick::windowsDefault;
    std::string id;  // the device to ask for; empty for the default
};

// The rule above, for a stored choice (none: "Windows default").
MicrophoneChoice chooseMicrophone(const std::optional<MicrophoneDevice>& stored, const MicrophoneList& seen);

// Limits on what a page may report.
inline constexpr std::size_t kMaxMicrophones = 32;
inline constexpr std::size_t kMaxMicrophoneNameBytes = 200;
inline constexpr std::size_t kMaxMicrophoneIdBytes = 256;

// A device name or id from outside the program: control characters removed,
// invalid UTF-8 refused (empty), cut at `maxBytes` on a character boundary.
std::string cleanMicrophoneText(const std::string& text, std::size_t maxBytes);

// The page's {"devices":[{"name","id"}...],"granted":bool} message, checked:
// entries that are not two strings, or lack an id, are skipped; the pseudo
// devices "default" and "communications" (the system's own choice, which
// "Windows default" already stands for) and repeated ids are left out; at
// most kMaxMicrophones. None when the message has no device array.
std::optional<MicrophoneList> microphoneListFromMessage(const Json& message);

// The stored form, {"name":...,"id":...}. Reading takes an object with a
// non-empty id text (the name may be empty); anything else (null, a text, an
// older file without the key) reads as none, the default device.
Json microphoneToJson(const MicrophoneDevice& device);
std::optional<MicrophoneDevice> microphoneFromJson(const Json& value);

}  // namespace quelvar
