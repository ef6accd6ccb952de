// The chosen microphone: which device a stored choice stands for, what the
// page may report, how the choice is kept in the settings file, and how the
// controller hands it to the page and reports a device that is gone.
#include <gtest/gtest.h>

#include "constants/app_settings.h"
#include "dictation_test_support.h"
#include "models/microphone_device.h"
#include "views/settings_options.h"

using namespace quelvar;
using quelvar::testing::DictationTest;

namespace {

// The lists below put kArray first, so a check that expects the headset cannot pass by merely
// taking the first device.
const MicrophoneDevice kHeadset{"Headset Microphone", "id-headset"};
const MicrophoneDevice kArray{"Microphone Array", "id-array"};

// chooseMicrophone tries the stored id first, then a stored name that isn't empty, and otherwise
// reports the device gone. This order applies only to a granted list: without the grant, absence
// proves nothing, so the stored id is handed on as unverified.
TEST(MicrophoneChoice, StoredChoiceAgainstTheDevicesSeen) {
    const MicrophoneList both{true, {kArray, kHeadset}};
    // The headset keeps its name but has another id, so only the name can find it, and the result
    // must carry the new id rather than the stored one.
    const MicrophoneList headsetNewId{true, {kArray, {"Headset Microphone", "id-new"}}};
    const MicrophoneList arrayOnly{true, {kArray}};
    const MicrophoneList unnamed{false, {}};
    struct Case {
        const char* what;
        std::optional<MicrophoneDevice> stored;
        MicrophoneList seen;
        MicrophonePick pick;
        std::string id;
    };
    // In the row where the id wins, the stored name fits kArray but the stored id fits kHeadset,
    // so a name-first search would return id-array and fail.
    const Case cases[] = {
        {"no choice", std::nullopt, both, MicrophonePick::windowsDefault, ""},
        {"no choice, nothing seen", std::nullopt, unnamed, MicrophonePick::windowsDefault, ""},
        {"id there", kHeadset, both, MicrophonePick::byId, "id-headset"},
        {"id changed, same name", kHeadset, headsetNewId, MicrophonePick::byName, "id-new"},
        {"id wins over a name", MicrophoneDevice{"Microphone Array", "id-headset"}, both, MicrophonePick::byId,
         "id-headset"},
        {"gone", kHeadset, arrayOnly, MicrophonePick::gone, ""},
        {"gone, no name stored", MicrophoneDevice{"", "id-x"}, arrayOnly, MicrophonePick::gone, ""},
        {"names not shown yet", kHeadset, unnamed, MicrophonePick::unverified, "id-headset"},
        {"empty name matches no unnamed device", MicrophoneDevice{"", "id-x"}, MicrophoneList{true, {{"", "id-y"}}},
         MicrophonePick::gone, ""},
    };
    for (const Case& c : cases) {
        // EXPECT lets the remaining rows run after a mismatch, and c.what tells which row failed.
        const MicrophoneChoice choice = chooseMicrophone(c.stored, c.seen);
        EXPECT_EQ(choice.pick, c.pick) << c.what;
        EXPECT_EQ(choice.id, c.id) << c.what;
    }
}

// Of the eight entries only the first and last survive. Dropped are the default and communications
// aliases, a repeated id, a name that is a number, an empty id and an entry that is no object.
TEST(MicrophoneChoice, ThePagesListIsCheckedAndBounded) {
    Json message = Json::parse(R"({"type":"MICROPHONE_DEVICES","granted":true,"devices":[
        {"name":"Headset\u0007 Microphone","id":"id-headset"},
        {"name":"Default - Headset","id":"default"},
        {"name":"Communications - Headset","id":"communications"},
        {"name":"Again","id":"id-headset"},
        {"name":5,"id":"id-number"},
        {"name":"No id","id":""},
        "not an object",
        {"name":"<b>Array</b>","id":"id-array"}]})");
    const auto list = microphoneListFromMessage(message);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->granted);
    ASSERT_EQ(list->devices.size(), 2u);
    EXPECT_EQ(list->devices[0], (MicrophoneDevice{"Headset Microphone", "id-headset"}));
    EXPECT_EQ(list->devices[1].name, "<b>Array</b>");  // drawn as text, never read as markup

    Json many = Json::object();
    many["devices"] = Json::array();
    // Each id differs, so dropping duplicates cannot shorten the list, and only the limit on the
    // number of devices can. The 1000-byte names test the length limit in the same way.
    for (int i = 0; i < 100; ++i) many["devices"].push_back({{"name", std::string(1000, 'n')}, {"id", "id" + std::to_string(i)}});
    const auto bounded = microphoneListFromMessage(many);
    ASSERT_TRUE(bounded);
    EXPECT_FALSE(bounded->granted);  // absent counts as not granted
    EXPECT_EQ(bounded->devices.size(), kMaxMicrophones);
    EXPECT_EQ(bounded->devices[0].name.size(), kMaxMicrophoneNameBytes);

    // When the message is no object or its devices are no array, there is no list at all. That
    // differs from a valid list with zero devices, which still counts as an answer from the page.
    for (const char* text : {R"({"granted":true})", R"({"devices":"x"})", "[]", "null"})
        EXPECT_FALSE(microphoneListFromMessage(Json::parse(text))) << text;
    // Invalid UTF-8 is no name; a cut never splits a character.
    EXPECT_EQ(cleanMicrophoneText("\xff\xfe", 10), "");
    // The last character is the two bytes c3 a9, making four bytes in all. A limit of 3 would keep
    // c3 alone, so the cut moves back to 2 bytes.
    EXPECT_EQ(cleanMicrophoneText("ab\xc3\xa9", 3), "ab");
}

AppSettings fromText(const std::string& text) { return AppSettings::from(AppStorage::settingsFromText(text)); }

TEST(MicrophoneChoice, SettingsFileForms) {
    struct Case {
        const char* text;
        std::optional<MicrophoneDevice> expected;
    };
    // A stored choice needs a non-empty id; without one it reads as no choice. A bad name only
    // costs the name: 7 becomes empty and the id is kept, whereas the page's list drops such an
    // entry altogether.
    const Case cases[] = {
        {R"({"isDark":true})", std::nullopt},  // a file from before the choice
        {R"({"microphoneDevice":null})", std::nullopt},
        {R"({"microphoneDevice":"id-headset"})", std::nullopt},
        {R"({"microphoneDevice":{"name":"Headset"}})", std::nullopt},
        {R"({"microphoneDevice":{"name":"Headset","id":""}})", std::nullopt},
        {R"({"microphoneDevice":{"name":"Headset","id":"id-headset"}})", MicrophoneDevice{"Headset", "id-headset"}},
        {R"({"microphoneDevice":{"name":7,"id":"id-headset"}})", MicrophoneDevice{"", "id-headset"}},
    };
    for (const Case& c : cases) EXPECT_EQ(fromText(c.text).microphoneDevice, c.expected) << c.text;
    EXPECT_EQ(microphoneFromJson(microphoneToJson(kHeadset)), kHeadset);
}

// The settings page's list: its texts, which entry is marked, and what each stores.
TEST(MicrophoneChoice, SettingsList) {
    using views::settings::microphoneMenu;
    const MicrophoneList both{true, {kArray, kHeadset}};
    // An unset seen means the page has not answered yet, while MicrophoneList{false, {}} is an
    // answer without names. The field current is an index into items, where 0 is the Windows
    // default.
    struct Case {
        const char* what;
        std::optional<MicrophoneDevice> stored;
        std::optional<MicrophoneList> seen;
        std::vector<std::string> items;
        int current;
    };
    // Seen devices follow the default in their own order, and a stored device not among them is
    // appended. With one device seen, the missing headset lands at 2 and is marked as not
    // connected; with no names granted it lands at 1 unmarked, since it may well be there.
    const Case cases[] = {
        {"no answer yet", std::nullopt, std::nullopt, {"Windows default"}, 0},
        {"default", std::nullopt, both, {"Windows default", "Microphone Array", "Headset Microphone"}, 0},
        {"by id", kHeadset, both, {"Windows default", "Microphone Array", "Headset Microphone"}, 2},
        {"by name", MicrophoneDevice{"Microphone Array", "old-id"}, both,
         {"Windows default", "Microphone Array", "Headset Microphone"}, 1},
        {"gone", kHeadset, MicrophoneList{true, {kArray}},
         {"Windows default", "Microphone Array", "Headset Microphone (not connected)"}, 2},
        {"not named yet", kHeadset, MicrophoneList{false, {}}, {"Windows default", "Headset Microphone"}, 1},
    };
    for (const Case& c : cases) {
        const auto menu = microphoneMenu(c.stored, c.seen);
        EXPECT_EQ(menu.items, c.items) << c.what;
        EXPECT_EQ(menu.current, c.current) << c.what;
        // The two vectors run in parallel: the position picked in items selects what is stored
        // from devices. ASSERT stops here on a mismatch, before devices[0] is read. That first
        // entry is empty because picking the default clears the choice.
        ASSERT_EQ(menu.devices.size(), menu.items.size()) << c.what;
        EXPECT_EQ(menu.devices[0], std::nullopt) << c.what;
    }
    // Choosing an entry stores the device as the page names it now.
    EXPECT_EQ(microphoneMenu(std::nullopt, both).devices[2], kHeadset);
    EXPECT_EQ(microphoneMenu(std::nullopt, MicrophoneList{false, {}}).description,
              "Allow the microphone once (start a dictation) to list your devices.");
    EXPECT_EQ(views::settings::microphoneToast(std::nullopt), "Microphone set to: Windows default");
}

class MicrophoneControllerTest : public DictationTest {};

// Saving a choice must merge into the existing settings. The file is seeded with a known key and a
// foreign one, and both have to survive the write.
TEST_F(MicrophoneControllerTest, TheChoiceIsStoredKeptBesideOtherKeysAndHandedToThePage) {
    writeSettings(R"({"isDark":true,"someoneElses":[1]})");
    auto c = makeController();
    c->selectMicrophone(kHeadset);
    const Json stored = Json::parse(settingsText());
    EXPECT_EQ(stored["microphoneDevice"], Json::parse(R"({"name":"Headset Microphone","id":"id-headset"})"));
    EXPECT_EQ(stored["isDark"], Json(true));
    EXPECT_EQ(stored["someoneElses"], Json::parse("[1]"));
    EXPECT_EQ(AppSettings::read().microphoneDevice, kHeadset);
    // The page's wrapper gets it now, and with every install.
    EXPECT_EQ(page.calls.back(), "other");
    // _installScript is static and gets only the engine, so the id cannot come from the members of
    // c; the choice has to be reachable outside the controller.
    EXPECT_NE(DictationController::_installScript(SpeechEngine::duckAi).find(R"("id":"id-headset")"), std::string::npos);

    c->selectMicrophone(std::nullopt);
    EXPECT_EQ(AppSettings::read().microphoneDevice, std::nullopt);
    EXPECT_EQ(Json::parse(settingsText())["isDark"], Json(true));
    // Clearing the choice must still produce a call, with null as its argument, so the page is
    // told explicitly to use no particular device.
    EXPECT_NE(DictationController::_installScript(SpeechEngine::duckAi).find("__quelvarSetMicrophone(null)"),
              std::string::npos);
}

TEST_F(MicrophoneControllerTest, AChoiceScriptHoldsThePagesTextOnlyAsAJsonLiteral) {
    // The name holds quotes and brackets that would end a string literal and start a new statement
    // if pasted in unescaped. U+2028 is valid raw in JSON, but older JavaScript treats it as a
    // line break inside a string, so the script must spell it as an escape.
    const std::string script =
        DictationController::_microphoneChoiceScript(MicrophoneDevice{"a\") ; alert(1); (\"\u2028", "id\"x"});
    EXPECT_NE(script.find(R"({"name":"a\") ; alert(1); (\"\u2028","id":"id\"x"})"), std::string::npos) << script;
}

TEST_F(MicrophoneControllerTest, DeviceListAndFallbackComeOnlyFromTheEnginesPage) {
    auto c = makeController();
    const std::string list =
        R"({"type":"MICROPHONE_DEVICES","granted":true,"devices":[{"name":"Headset Microphone","id":"id-headset"}]})";
    // The foreign origin posts first, while the controller has no list yet. In the other order,
    // the list would already be set and the check for its absence would say nothing.
    page.post(list, "https://evil.example");
    EXPECT_FALSE(c->microphones());
    page.post(list, "https://duck.ai");
    ASSERT_TRUE(c->microphones());
    EXPECT_EQ(c->microphones()->devices, std::vector<MicrophoneDevice>{kHeadset});

    // Without a choice there is nothing to fall back from.
    page.post(R"({"type":"MICROPHONE_FALLBACK"})", "https://duck.ai");
    // The engine's own page sent this message, so the count stays at 0 purely because no device is
    // chosen. After the selection, the same message from the same origin raises it to 1.
    EXPECT_EQ(c->microphoneFallbacks(), 0u);
    c->selectMicrophone(kHeadset);
    page.post(R"({"type":"MICROPHONE_FALLBACK"})", "https://evil.example");
    EXPECT_EQ(c->microphoneFallbacks(), 0u);
    page.post(R"({"type":"MICROPHONE_FALLBACK"})", "https://duck.ai");
    EXPECT_EQ(c->microphoneFallbacks(), 1u);
    // The fallback message carries no name, so the name reported here has to come from what the
    // controller already holds.
    EXPECT_EQ(c->fallbackMicrophoneName(), "Headset Microphone");
    EXPECT_EQ(DictationController::microphoneFallbackToast(c->fallbackMicrophoneName()),
              "Microphone \"Headset Microphone\" not found \u2013 using Windows default");
    // The choice stays for when the device comes back.
    EXPECT_EQ(AppSettings::read().microphoneDevice, kHeadset);
}

TEST_F(MicrophoneControllerTest, AListWithoutNamesIsAskedForAgainOnceTheMicrophoneIsLive) {
    auto c = makeController();
    // An ungranted, empty list is still stored as an answer. Browsers withhold device names until
    // the microphone is allowed, so this is the usual state before the first dictation.
    page.post(R"({"type":"MICROPHONE_DEVICES","granted":false,"devices":[]})", "https://duck.ai");
    ASSERT_TRUE(c->microphones());
    // Emptying the log leaves only the calls caused by the live message, so the comparison below
    // proves that exactly one request follows it.
    page.calls.clear();
    page.post(page.liveMessage(), "https://duck.ai");
    EXPECT_EQ(page.calls, std::vector<std::string>{"other"});
}

}  // namespace
