#pragma once
// A UI Automation client in the test host's own process: it walks the view's
// provider through IRawElementProviderFragment/Simple and the pattern
// interfaces (Wine cannot act as the client across processes), finds
// controls by name and type, and runs the suite's steps, one line each:
//   walk                            the tree, one "name | type | patterns | rect" line per control
//   walk-or-skip                    the same; an empty tree skips the remaining steps (a module
//                                   that publishes none)
//   activate|NAME|TYPE              what "click NAME" does: invoke, else select, else toggle
//   invoke|NAME|TYPE  toggle|...  select|...  expand|...  collapse|...  focus|...
//   scroll-down|NAME|TYPE  scroll-up|NAME|TYPE  set|NAME|TYPE|TEXT
//   expect|NAME|TYPE                 the control exists
//   expect-gone|NAME|TYPE            it does not
//   expect-toggle|NAME|TYPE|on|off   expect-value|NAME|TYPE|TEXT
//   expect-selected|NAME|TYPE        expect-expanded|NAME|TYPE|expanded|collapsed
//   expect-focus|NAME|TYPE           expect-scroll|NAME|TYPE|PERCENT
//   expect-refused|NAME|TYPE|VERB    the pattern call fails (a disabled control)
// NAME ending in "*" matches names that start with the rest; TYPE is the
// control type ("button", "edit", "tab item"...) or its localized name
// ("toggle switch"); "*" matches any.
#include <windows.h>
#include <unknwn.h>

#include <string>
#include <vector>

struct IRawElementProviderFragment;
struct IRawElementProviderFragmentRoot;

class UiaWalk {
public:
    // `root`: the view's root provider (AddRef'd by the caller; released here).
    explicit UiaWalk(IUnknown* root);
    ~UiaWalk();
    UiaWalk(const UiaWalk&) = delete;
    UiaWalk& operator=(const UiaWalk&) = delete;

    bool valid() const { return _root != nullptr; }

    struct Result {
        bool done = true;   // false: an expectation not met yet (ask again after a frame)
        bool ok = true;
        std::string text;   // what was found, for the log
    };
    Result run(const std::string& step);

    // The tree as lines ("  " per level).
    std::vector<std::string> describe();

    // After the view is gone: true when the providers still held (the root
    // and, after a walk, the first control) all answer "not available";
    // what each call answered in *answers.
    bool callsAfterRelease(std::string* answers);

private:
    IRawElementProviderFragment* find(const std::string& name, const std::string& type);

    IRawElementProviderFragmentRoot* _fragmentRoot = nullptr;
    IRawElementProviderFragment* _root = nullptr;
    IRawElementProviderFragment* _held = nullptr;  // the first control, kept past the view's release
};
