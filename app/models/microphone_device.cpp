/*
 * Matches a stored microphone choice against the devices the page reports, and reads both the
 * report and the stored form from JSON. Both readers pass names and ids through
 * cleanMicrophoneText(), so chooseMicrophone() compares texts cleaned in the same way.
 */
#include "models/microphone_device.h"

#include <set>

#include "core/unicode_text.h"

namespace quelvar {

MicrophoneChoice chooseMicrophone(const std::optional<MicrophoneDevice>& stored, const MicrophoneList& seen) {
    if (!stored || stored->id.empty()) return {};
    // All ids are tried before any name, so a device that shares the stored name cannot win over
    // the exact one further down the list.
    for (const MicrophoneDevice& device : seen.devices)
        if (device.id == stored->id) return {MicrophonePick::byId, device.id};
    // An empty stored name is skipped, since it would match any device without a label. A match
    // returns the device's present id, not the stored one.
    if (!stored->name.empty())
        for (const MicrophoneDevice& device : seen.devices)
            if (device.name == stored->name) return {MicrophonePick::byName, device.id};
    if (seen.granted) return {MicrophonePick::gone, {}};
    return {MicrophonePick::unverified, stored->id};
}

std::string cleanMicrophoneText(const std::string& text, std::size_t maxBytes) {
    if (!text::isValidUtf8(text)) return {};
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        const char32_t cp = text::nextCodePoint(text, i);
        // The test is on the decoded character, because bytes 0x80 to 0x9F also occur inside
        // ordinary UTF-8 characters.
        if (cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp < 0xa0)) continue;
        // With a limit of 200 and 199 bytes kept, a two-byte character ends the text at 199.
        if (out.size() + (i - start) > maxBytes) break;
        out.append(text, start, i - start);
    }
    return std::string(text::trimSpace(out));
}

std::optional<MicrophoneList> microphoneListFromMessage(const Json& message) {
    if (!message.is_object()) return std::nullopt;
    const auto devices = message.find("devices");
    if (devices == message.end() || !devices->is_array()) return std::nullopt;
    MicrophoneList list;
    const auto granted = message.find("granted");
    list.granted = granted != message.end() && granted->is_boolean() && granted->get<bool>();
    std::set<std::string> ids;
    for (const Json& entry : *devices) {
        // Kept devices are counted, so skipped entries use up no places.
        if (list.devices.size() >= kMaxMicrophones) break;
        if (!entry.is_object()) continue;
        const auto name = entry.find("name");
        const auto id = entry.find("id");
        if (name == entry.end() || id == entry.end() || !name->is_string() || !id->is_string()) continue;
        MicrophoneDevice device{cleanMicrophoneText(name->get<std::string>(), kMaxMicrophoneNameBytes),
                                cleanMicrophoneText(id->get<std::string>(), kMaxMicrophoneIdBytes)};
        if (device.id.empty() || device.id == "default" || device.id == "communications") continue;
        // The first entry with an id wins.
        if (!ids.insert(device.id).second) continue;
        list.devices.push_back(std::move(device));
    }
    return list;
}

Json microphoneToJson(const MicrophoneDevice& device) { return Json{{"name", device.name}, {"id", device.id}}; }

std::optional<MicrophoneDevice> microphoneFromJson(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto name = value.find("name");
    const auto id = value.find("id");
    if (id == value.end() || !id->is_string()) return std::nullopt;
    MicrophoneDevice device;
    device.id = cleanMicrophoneText(id->get<std::string>(), kMaxMicrophoneIdBytes);
    // Without an id there is no choice, even if a name was stored.
    if (device.id.empty()) return std::nullopt;
    if (name != value.end() && name->is_string())
        device.name = cleanMicrophoneText(name->get<std::string>(), kMaxMicrophoneNameBytes);
    return device;
}

}  // namespace quelvar
