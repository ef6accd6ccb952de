#include "main/main_screen.h"

#include "components/widgets.h"
#include "main/ui_host.h"
#include "views/placeholder_page.h"

namespace quelvar {

MainScreen::MainScreen(bool isDark, std::function<void(bool)> onThemeChanged)
    : _isDark(isDark),
      _onThemeChanged(std::move(onThemeChanged)),
      _loop(Loop::current()),
      _toast(_loop),
      _sidebar(_loop),
      _topBar(_loop),
      _pages([this](AppPage page) { return _buildCurrentPage(page); }) {}

MainScreen::~MainScreen() { dispose(); }

void MainScreen::dispose() {
    if (_disposed) return;
    _disposed = true;
    _toast.dispose();
    _pages.clear();
}

void MainScreen::_triggerToast(const std::string& message) {
    if (_disposed) return;
    _toast.trigger(message);
}

PageContext MainScreen::_pageContext() {
    PageContext ctx;
    ctx.controller = _controller;
    ctx.onToast = [this](const std::string& m) { _triggerToast(m); };
    ctx.loop = &_loop;
    ctx.isDark = _isDark;
    ctx.onThemeChanged = _onThemeChanged;
    ctx.onViewAll = [this] { _selectPage(AppPage::history); };
    return ctx;
}

std::unique_ptr<Page> MainScreen::_buildCurrentPage(AppPage page) {
    return std::make_unique<PlaceholderPage>(page, _pageContext());
}

std::int64_t MainScreen::_historyCount() const { return 0; }
bool MainScreen::_isRecording() const { return false; }
void MainScreen::_toggleRecording() {}

void MainScreen::draw(const AppColors& c) {
    using namespace ui;
    ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, colVec(c.background));
    ImGui::Begin("##root", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleColor();

    _sidebar.draw(_pages.currentPage(), _historyCount(), [this](AppPage p) { _selectPage(p); }, c, vp->Size.y);

    const float left = vp->Pos.x + px(AppSidebar::kWidth);
    const float width = vp->Pos.x + vp->Size.x - left;
    _topBar.draw(_pages.currentPage(), _isRecording(), [this] { _toggleRecording(); }, c, left, vp->Pos.y, width);

    const float top = vp->Pos.y + px(AppTopBar::kHeight);
    PageArea area{left, top, width, vp->Pos.y + vp->Size.y - top};
    if (Page* page = _pages.page()) {
        ImGui::SetCursorScreenPos(ImVec2(area.x, area.y));
        ImGui::BeginChild("##page", ImVec2(area.width, area.height), false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                              ImGuiWindowFlags_NoBackground);
        page->draw(c, area);
        ImGui::EndChild();
    }
    ImGui::End();

    drawToastOverlay(_toast, c);
}

}  // namespace quelvar
