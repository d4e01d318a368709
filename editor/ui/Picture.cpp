#include "Picture.h"

#include "Errors.h"
#include "Window.h"

namespace kestrand::ui {

namespace {
constexpr const char* kPictureClass = "KestrandPicture";
}

void TPicture::Create(HWND parent, int iconId, RECT place, COLORREF background) {
    WNDCLASSEXA existing{};
    existing.cbSize = sizeof(existing);
    if (!GetClassInfoExA(GetModuleHandleA(nullptr), kPictureClass, &existing)) {
        WNDCLASSEXA pictureClass{};
        pictureClass.cbSize = sizeof(pictureClass);
        pictureClass.lpfnWndProc = &TPicture::PictureProc;
        pictureClass.hInstance = GetModuleHandleA(nullptr);
        pictureClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        pictureClass.lpszClassName = kPictureClass;
        if (RegisterClassExA(&pictureClass) == 0) RaiseLastSystemError();
    }
    icon_ = LoadIconResource(iconId, place.right - place.left, place.bottom - place.top);
    background_ = background;
    TControl::Create(parent, kPictureClass, "", 0, 0, place, 0, this);
}

void TPicture::Paint() {
    const PaintScope paint(Handle());
    RECT client;
    GetClientRect(Handle(), &client);
    {
        const BrushHandle brush(CreateSolidBrush(background_));
        FillRect(paint.Context(), &client, brush.Get());
    }
    DrawIconEx(paint.Context(), 0, 0, icon_.Get(), client.right, client.bottom, 0, nullptr, DI_NORMAL);
}

LRESULT CALLBACK TPicture::PictureProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE)
        BindObject(window, static_cast<TPicture*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
    auto* self = BoundObject<TPicture>(window);
    if (self != nullptr && message == WM_PAINT) {
        self->Paint();
        return 0;
    }
    if (message == WM_ERASEBKGND) return 1;
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace kestrand::ui
