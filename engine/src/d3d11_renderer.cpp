// Output through Direct3D 11: a DXGI swap chain on the view and ImGui's DX11
// backend, which carries out the texture requests itself. The device is made
// when the output is first needed, once the host has placed the view; the
// swap chain is made again when the host re-parents the view.
#include <d3d11.h>
#include <dxgi.h>

#include <algorithm>
#include <string>

#include "engine_internal.h"
#include "imgui.h"
#include "imgui_impl_dx11.h"
#include "renderer.h"

namespace quelvar::engine {

namespace {

template <class T>
void releaseCom(T*& p) {
    if (p) p->Release();
    p = nullptr;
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
        releaseCom(_target);
        _swapChain->ResizeBuffers(0, UINT(width), UINT(height), DXGI_FORMAT_UNKNOWN, 0);
        createTarget();
    }

    bool present(ImDrawData* data, std::uint32_t argb, FrameCapture* capture) override {
        if (GetParent(_view) != _swapChainParent) recreateSwapChain();
        if (!_target) return false;
        const float clear[4] = {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                                float(argb & 0xFF) / 255.0f, float((argb >> 24) & 0xFF) / 255.0f};
        _context->OMSetRenderTargets(1, &_target, nullptr);
        _context->ClearRenderTargetView(_target, clear);
        ImGui_ImplDX11_RenderDrawData(data);
        if (capture) readBack(*capture);  // before Present: the discarded back buffer is gone after it
        _swapChain->Present(1, 0);
        return true;
    }

    void shutdown() override {
        if (_backend) ImGui_ImplDX11_Shutdown();
        _backend = false;
        releaseDevice();
    }

private:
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

    DXGI_SWAP_CHAIN_DESC swapChainDesc() const {
        DXGI_SWAP_CHAIN_DESC sd{};
        sd.BufferCount = 2;
        sd.BufferDesc.Width = UINT(std::max(1, _width));
        sd.BufferDesc.Height = UINT(std::max(1, _height));
        sd.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        sd.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        sd.OutputWindow = _view;
        sd.SampleDesc.Count = 1;
        sd.Windowed = TRUE;
        sd.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
        return sd;
    }

    bool createDevice() {
        DXGI_SWAP_CHAIN_DESC sd = swapChainDesc();
        const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0};
        D3D_FEATURE_LEVEL got;
        for (D3D_DRIVER_TYPE driver : {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP}) {
            HRESULT hr = D3D11CreateDeviceAndSwapChain(nullptr, driver, nullptr, 0, levels, 3, D3D11_SDK_VERSION, &sd,
                                                       &_swapChain, &_device, &got, &_context);
            if (SUCCEEDED(hr)) {
                _swapChainParent = GetParent(_view);
                createTarget();
                return _target != nullptr;
            }
            engineLog("[Engine] D3D11CreateDeviceAndSwapChain failed: 0x" + std::to_string(unsigned(hr)));
        }
        return false;
    }

    void recreateSwapChain() {
        releaseCom(_target);
        releaseCom(_swapChain);
        _swapChainParent = GetParent(_view);
        IDXGIDevice* dxgiDevice = nullptr;
        IDXGIAdapter* adapter = nullptr;
        IDXGIFactory* factory = nullptr;
        if (SUCCEEDED(_device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&dxgiDevice))) &&
            SUCCEEDED(dxgiDevice->GetAdapter(&adapter)) &&
            SUCCEEDED(adapter->GetParent(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&factory)))) {
            DXGI_SWAP_CHAIN_DESC sd = swapChainDesc();
            HRESULT hr = factory->CreateSwapChain(_device, &sd, &_swapChain);
            if (FAILED(hr)) engineLog("[Engine] CreateSwapChain failed: 0x" + std::to_string(unsigned(hr)));
        }
        releaseCom(factory);
        releaseCom(adapter);
        releaseCom(dxgiDevice);
        if (_swapChain) createTarget();
    }

    void createTarget() {
        ID3D11Texture2D* back = nullptr;
        if (SUCCEEDED(_swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&back))) && back) {
            _device->CreateRenderTargetView(back, nullptr, &_target);
            back->Release();
        }
    }

    void releaseDevice() {
        if (_context) _context->ClearState();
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
};

}  // namespace

std::unique_ptr<Renderer> makeD3D11Renderer(HWND view, int width, int height) {
    return std::make_unique<D3D11Renderer>(view, width, height);
}

}  // namespace quelvar::engine
