#pragma once
// Base class of the host's top-level windows: registers the window class
// once, creates the window scaled to its monitor's DPI, routes messages to
// MessageHandler and hosts one child content window filling the client area.
#include <windows.h>

#include <string>

namespace quelvar {

class Win32Window {
public:
    struct Point {
        int x;
        int y;
        Point(int x, int y) : x(x), y(y) {}
    };
    struct Size {
        int width;
        int height;
        Size(int width, int height) : width(width), height(height) {}
    };

    Win32Window();
    virtual ~Win32Window();

    // Creates the window (hidden) with the title, origin and size given in
    // logical pixels. False when no window was made or OnCreate failed.
    bool Create(const std::wstring& title, const Point& origin, const Size& size);

    // ShowWindow(SW_SHOWNORMAL); whether it succeeded.
    bool Show();

    // Runs OnDestroy, destroys the window and, once no window objects remain,
    // unregisters the window class.
    void Destroy();

    // Makes `content` a child of this window, filling the client area.
    void SetChildContent(HWND content);

    HWND GetHandle() const { return window_handle_; }
    void SetQuitOnClose(bool quit_on_close) { quit_on_close_ = quit_on_close; }
    RECT GetClientArea() const;

    // Dark title bar when the user's apps use the dark theme.
    static void UpdateTheme(HWND window);

protected:
    virtual LRESULT MessageHandler(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    virtual bool OnCreate();
    virtual void OnDestroy();

private:
    friend class WindowClassRegistrar;

    static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    static Win32Window* GetThisFromHandle(HWND window) noexcept;

    bool quit_on_close_ = false;
    HWND window_handle_ = nullptr;
    HWND child_content_ = nullptr;
};

}  // namespace quelvar
