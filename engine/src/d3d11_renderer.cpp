// Output through Direct3D 11: a flip-model DXGI swap chain on the view and
// ImGui's DX11 backend, which carries out the texture requests itself. The
// device is made when the output is first needed, once the host has placed
// the view; the swap chain is made again when the host re-parents the view.
// A device that is lost (a driver update, a GPU reset, a switch of GPU) is
// made anew with its swap chain and ImGui's device objects and textures, and
// the frame is drawn again; a hidden window stops drawing (present_policy.h).
#include <d3d11.h>
#include <dxgi.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>

#include "engine_internal.h"
#include "imgui.h"
#include "imgui_impl_dx11.h"
#include "present_policy.h"
#include "renderer.h"
#include "status_text.h"

namespace quelvar::engine {

namespace {

template <class T>
void releaseCom(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// Swap effects in the order they are tried: the flip model where the system
// has it (Windows 10 and later), the older flip model (Windows 8), then the
// blt model.
constexpr DXGI_SWAP_EFFECT kSwapEffects[] = {DXGI_SWAP_EFFECT_FLIP_DISCARD, DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL,
                                             DXGI_SWAP_EFFECT_DISCARD};

const char* effectName(DXGI_SWAP_EFFECT e) {
    switch (e) {
    case DXGI_SWAP_EFFECT_FLIP_DISCARD: return "flip-discard";
    case DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL: return "flip-sequential";
    default: return "discard (blt)";
    }
}

class D3D11Renderer final : public Renderer {
public:
    D3D11Renderer(HWND view, int width, int height) : _view(view), _width(width), _height(height) {}
    ~D3D11Renderer() override { releaseDevice(); }

    const char* name() const override { return "imgui_impl_dx11"; }

    bool init() override {
        if (!createDevice() || !ImGui_ImplDX11_Init(_device, _context)) {
            releaseDevice();
            return false;
        }
        _backend = true;
        return true;
    }

    void newFrame() override {
        if (_backend) ImGui_ImplDX11_NewFrame();
    }

    void resize(int width, int height) override {
        _width = width;
        _height = height;
        if (!_swapChain || width <= 0 || height <= 0) return;
        _context->OMSetRenderTargets(0, nullptr, nullptr);  // no reference to the old buffers may remain
        releaseCom(_target);
        const HRESULT hr = _swapChain->ResizeBuffers(0, UINT(width), UINT(height), DXGI_FORMAT_UNKNOWN, 0);
        switch (presentAction(hr)) {
        case PresentAction::recreateDevice:
            engineLog("[Engine] ResizeBuffers: the device was lost (" + hresultHex(hr) + ")");
            _lost = true;  // made anew at the next frame
            return;
        case PresentAction::failed:
            engineLog("[Engine] ResizeBuffers failed (" + hresultHex(hr) + "): the swap chain is made again");
            recreateSwapChain();
            return;
        default:
            createTarget();
        }
    }

    bool present(ImDrawData* data, std::uint32_t argb, FrameCapture* capture) override {
        if (_lost && !recreateDevice()) return false;
        if (GetParent(_view) != _swapChainParent) recreateSwapChain();
        if (!_target) return false;
        draw(data, argb, capture);
        HRESULT hr = presentNow(0);
        if (presentAction(hr) == PresentAction::recreateDevice) {
            engineLog("[Engine] Present: the device was lost (" + hresultHex(hr) + "): making it anew");
            if (!recreateDevice()) return false;
            draw(data, argb, capture);  // the same frame on the new device
            hr = presentNow(0);
        }
        switch (presentAction(hr)) {
        case PresentAction::shown: _occluded = false; return true;
        case PresentAction::occluded: _occluded = true; return true;
        case PresentAction::recreateDevice:
            _lost = true;  // lost again at once: the next frame tries, after a pause
            return false;
        case PresentAction::failed:
            engineLog("[Engine] Present failed (" + hresultHex(hr) + ")");
            return false;
        }
        return false;
    }

    bool occluded() const override { return _occluded; }

    bool stillOccluded() override {
        if (!_swapChain || _lost) return false;
        const HRESULT hr = presentNow(DXGI_PRESENT_TEST);
        _occluded = presentAction(hr) == PresentAction::occluded;
        if (presentAction(hr) == PresentAction::recreateDevice) _lost = true;
        return _occluded;
    }

    bool lost() const override { return _lost; }
    unsigned deviceResets() const override { return _resets; }

    void fakePresentResults(const std::vector<std::int32_t>& results) override {
        _fakes.insert(_fakes.end(), results.begin(), results.end());
    }

    void shutdown() override {
        if (_backend) ImGui_ImplDX11_Shutdown();
        _backend = false;
        releaseDevice();
    }

private:
    void draw(ImDrawData* data, std::uint32_t argb, FrameCapture* capture) {
        const float clear[4] = {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                                float(argb & 0xFF) / 255.0f, float((argb >> 24) & 0xFF) / 255.0f};
        _context->OMSetRenderTargets(1, &_target, nullptr);
        _context->ClearRenderTargetView(_target, clear);
        ImGui_ImplDX11_RenderDrawData(data);
        if (capture) readBack(*capture);  // before Present: the discarded back buffer is gone after it
    }

    // Present, or the next faked result (the real Present still runs, so
    // the swap chain's state stays true).
    HRESULT presentNow(UINT flags) {
        HRESULT hr = _swapChain->Present(flags & DXGI_PRESENT_TEST ? 0 : 1, flags);
        if (!_fakes.empty()) {
            hr = HRESULT(_fakes.front());
            _fakes.pop_front();
        }
        return hr;
    }

    // Device, swap chain and ImGui's device objects anew; the textures are
    // created again from ImGui's copies when the frame is drawn.
    bool recreateDevice() {
        if (_backend) ImGui_ImplDX11_Shutdown();  // releases its textures: they are marked destroyed
        _backend = false;
        releaseDevice();
        _occluded = false;
        const bool made = createDevice();
        const bool bound = made && ImGui_ImplDX11_Init(_device, _context);
        if (!bound || !ImGui_ImplDX11_CreateDeviceObjects()) {
            engineLog("[Engine] the Direct3D 11 device could not be made again");
            if (bound) ImGui_ImplDX11_Shutdown();
            releaseDevice();
            _lost = true;
            return false;
        }
        for (ImTextureData* tex : ImGui::GetPlatformIO().Textures)
            if (tex->Status == ImTextureStatus_Destroyed) tex->Status = ImTextureStatus_WantCreate;
        _backend = true;
        _lost = false;
        ++_resets;
        engineLog("[Engine] the Direct3D 11 device was made anew (" + std::to_string(_resets) + ")");
        return true;
    }

    void readBack(FrameCapture& out) {
        ID3D11Texture2D* back = nullptr;
        ID3D11Texture2D* staging = nullptr;
        if (SUCCEEDED(_swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&back))) && back) {
            D3D11_TEXTURE2D_DESC desc;
            back->GetDesc(&desc);
            desc.Usage = D3D11_USAGE_STAGING;
            desc.BindFlags = 0;
            desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
            desc.MiscFlags = 0;
            if (SUCCEEDED(_device->CreateTexture2D(&desc, nullptr, &staging))) {
                _context->CopyResource(staging, back);
                D3D11_MAPPED_SUBRESOURCE mapped;
                if (SUCCEEDED(_context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped))) {
                    out.width = int(desc.Width);
                    out.height = int(desc.Height);
                    out.pixels.resize(size_t(desc.Width) * desc.Height);
                    for (UINT y = 0; y < desc.Height; ++y) {
                        const auto* row = reinterpret_cast<const std::uint32_t*>(
                            static_cast<const unsigned char*>(mapped.pData) + size_t(y) * mapped.RowPitch);
                        for (UINT x = 0; x < desc.Width; ++x) {  // RGBA bytes to BGRX
                            const std::uint32_t c = row[x];
                            out.pixels[size_t(y) * desc.Width + x] =
                                ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
                        }
                    }
                    _context->Unmap(staging, 0);
                }
            }
        }
        releaseCom(staging);
        releaseCom(back);
    }

    DXGI_SWAP_CHAIN_DESC swapChainDesc(DXGI_SWAP_EFFECT effect) const {
        DXGI_SWAP_CHAIN_DESC sd{};
        sd.BufferCount = 2;
        sd.BufferDesc.Width = UINT(std::max(1, _width));
        sd.BufferDesc.Height = UINT(std::max(1, _height));
        sd.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        sd.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        sd.OutputWindow = _view;
        sd.SampleDesc.Count = 1;
        sd.Windowed = TRUE;
        sd.SwapEffect = effect;
        return sd;
    }

    bool createDevice() {
        const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0};
        D3D_FEATURE_LEVEL got;
        for (D3D_DRIVER_TYPE driver : {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP}) {
            HRESULT hr = D3D11CreateDevice(nullptr, driver, nullptr, 0, levels, 3, D3D11_SDK_VERSION, &_device, &got,
                                           &_context);
            if (SUCCEEDED(hr)) {
                createSwapChain();
                if (_target) return true;
                releaseDevice();
                continue;
            }
            engineLog("[Engine] D3D11CreateDevice failed: " + hresultHex(hr));
        }
        return false;
    }

    // A swap chain on the view with the first effect the system takes.
    void createSwapChain() {
        _swapChainParent = GetParent(_view);
        IDXGIDevice* dxgiDevice = nullptr;
        IDXGIAdapter* adapter = nullptr;
        IDXGIFactory* factory = nullptr;
        if (SUCCEEDED(_device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&dxgiDevice))) &&
            SUCCEEDED(dxgiDevice->GetAdapter(&adapter)) &&
            SUCCEEDED(adapter->GetParent(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&factory)))) {
            for (DXGI_SWAP_EFFECT effect : kSwapEffects) {
                DXGI_SWAP_CHAIN_DESC sd = swapChainDesc(effect);
                const HRESULT hr = factory->CreateSwapChain(_device, &sd, &_swapChain);
                if (SUCCEEDED(hr)) {
                    if (effect != _loggedEffect) engineLog(std::string("[Engine] swap chain: ") + effectName(effect));
                    _loggedEffect = effect;
                    break;
                }
                engineLog(std::string("[Engine] CreateSwapChain (") + effectName(effect) + ") failed: " + hresultHex(hr));
                _swapChain = nullptr;
            }
        }
        releaseCom(factory);
        releaseCom(adapter);
        releaseCom(dxgiDevice);
        if (_swapChain) createTarget();
    }

    void recreateSwapChain() {
        releaseCom(_target);
        releaseCom(_swapChain);
        // A window holds one flip-model swap chain at a time: the old one must
        // really be gone before the next is made.
        _context->ClearState();
        _context->Flush();
        createSwapChain();
    }

    void createTarget() {
        ID3D11Texture2D* back = nullptr;
        if (SUCCEEDED(_swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&back))) && back) {
            _device->CreateRenderTargetView(back, nullptr, &_target);
            back->Release();
        }
    }

    void releaseDevice() {
        if (_context) {
            _context->ClearState();
            _context->Flush();
        }
        releaseCom(_target);
        releaseCom(_swapChain);
        releaseCom(_context);
        releaseCom(_device);
    }

    HWND _view;
    int _width, _height;
    ID3D11Device* _device = nullptr;
    ID3D11DeviceContext* _context = nullptr;
    IDXGISwapChain* _swapChain = nullptr;
    ID3D11RenderTargetView* _target = nullptr;
    HWND _swapChainParent = nullptr;
    bool _backend = false;
    bool _lost = false;
    bool _occluded = false;
    unsigned _resets = 0;
    DXGI_SWAP_EFFECT _loggedEffect = DXGI_SWAP_EFFECT(-1);
    std::deque<std::int32_t> _fakes;
};

}  // namespace

std::unique_ptr<Renderer> makeD3D11Renderer(HWND view, int width, int height) {
    return std::make_unique<D3D11Renderer>(view, width, height);
}

}  // namespace quelvar::engine
