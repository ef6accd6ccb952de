// The dictation controller's part in the choice of microphone: the page's
// list of audio inputs, the stored choice handed to the page's wrapper of
// getUserMedia, and the page's word that the chosen device was not there.
#include <exception>

#include "constants/app_settings.h"
#include "constants/app_storage.h"
#include "core/debug_log.h"
#include "services/dictation_controller.h"

namespace quelvar {

namespace {
constexpr const char* kSource = "Microphone";
}  // namespace

std::string DictationController::microphoneFallbackToast(const std::string& name) {
    return "Microphone \"" + name + "\" not found \u2013 using Windows default";
}

std::string DictationController::_microphoneChoiceScript(const std::optional<MicrophoneDevice>& device) {
    // ASCII-only JSON: a literal the page's parser reads as it was written.
    const std::string value = device ? microphoneToJson(*device).dump(-1, ' ', true, Json::error_handler_t::replace)
                                     : std::string("null");
    return "window.__quelvarSetMicrophone ? window.__quelvarSetMicrophone(" + value + ") : false";
}

Task<void> DictationController::_applyMicrophoneChoice(std::optional<MicrophoneDevice> device) {
    try {
        co_await _lifetime.guard(_webviewController->executeScript(_microphoneChoiceScript(device)));
    } catch (...) {
        logWarning(kSource, "The chosen microphone could not be handed to the page: " +
                                describeError(std::current_exception()));
    }
}

void DictationController::requestMicrophones() {
    _webviewController->executeScript(kListMicrophonesScript).unawaited(kSource, "asking the page for its microphones");
}

void DictationController::selectMicrophone(const std::optional<MicrophoneDevice>& device) {
    try {
        AppStorage::writeSetting(settingKeys::microphoneDevice, device ? microphoneToJson(*device) : Json(nullptr));
    } catch (...) {
        // writeSetting logged it; the page loaded now still gets the choice.
    }
    _applyMicrophoneChoice(device).unawaited(kSource, "handing the chosen microphone to the page");
    notifyListeners();
}

void DictationController::_onMicrophoneDevices(const Json& message) {
    std::optional<MicrophoneList> list = microphoneListFromMessage(message);
    if (!list) {
        logDebug(kSource, "A device list without devices ignored");
        return;
    }
    _microphones = std::move(list);
    notifyListeners();
}

void DictationController::_onMicrophoneFallback() {
    const std::optional<MicrophoneDevice> chosen = AppSettings::read().microphoneDevice;
    // The page asks for a device only when one is chosen; without one there
    // is nothing to name.
    if (!chosen) return;
    _fallbackMicrophoneName = chosen->name.empty() ? chosen->id : chosen->name;
    ++_microphoneFallbacks;
    logWarning(kSource, "The chosen microphone is not there; the default device records");
    notifyListeners();
}

}  // namespace quelvar
