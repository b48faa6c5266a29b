/*
 * Turns icons, PNG files and BMP files into Images of 32-bit pixels, with alpha in the top byte
 * followed by red, green and blue, and draws them with alpha blending. Each loader produces
 * straight, unpremultiplied pixels and passes them to Image::FromPixels. Draw builds a
 * premultiplied bitmap on first use, keeps it with the shared data, and reuses it until the
 * colour-key choice changes. FitPicture only computes where a picture lands in a box.
 */
#include "platform/picture.h"

#include <windows.h>
#include <wincodec.h>

#include <algorithm>

#include "platform/handles.h"

namespace ek::platform {

namespace {

// A 32-bit top-down layout of w x h pixels.
BITMAPINFO Info32(int w, int h) {
  // The negative height makes row 0 the top row, so pixel i sits at row i / w, column i % w.
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  return bi;
}

}  // namespace

void* CreateBitmap32(int width, int height, void** bits) {
  BITMAPINFO bi = Info32(width, height);
  // With DIB_RGB_COLORS, the section's memory comes back through bits for direct writing; on
  // failure the result is null.
  return ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, bits, nullptr, 0);
}

// Held through a shared pointer, so Images that share it also share the cached bitmap.
struct Image::Data {
  int width = 0;
  int height = 0;
  bool hasAlpha = false;
  std::vector<uint32_t> pixels;
  UniqueBitmap bitmap;  // premultiplied copy for AlphaBlend, made on first draw
  bool keyed = false;   // the bitmap has the bottom-left colour cut out
};

Image Image::FromPixels(int width, int height, std::vector<uint32_t> pixels, bool hasAlpha) {
  Image img;
  // A non-positive side or a pixel count other than width*height gives an empty Image with no
  // data, which the accessors and Draw treat as 0 x 0.
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    return img;
  img.data_ = std::make_shared<Data>();
  img.data_->width = width;
  img.data_->height = height;
  img.data_->hasAlpha = hasAlpha;
  img.data_->pixels = std::move(pixels);
  // Without alpha, every pixel is forced opaque so that the blend draws it fully.
  if (!hasAlpha)
    for (auto& p : img.data_->pixels) p |= 0xFF000000u;
  return img;
}

int Image::width() const { return data_ ? data_->width : 0; }
int Image::height() const { return data_ ? data_->height : 0; }
bool Image::hasAlpha() const { return data_ && data_->hasAlpha; }
// An empty Image returns a reference to one static empty vector, which stays valid for as long as
// the caller holds it.
const std::vector<uint32_t>& Image::pixels() const {
  static const std::vector<uint32_t> none;
  return data_ ? data_->pixels : none;
}

namespace {

HBITMAP MakePremultiplied(const Image& img, const std::vector<uint32_t>& src, bool keyTransparent) {
  void* bits = nullptr;
  HBITMAP bmp = static_cast<HBITMAP>(CreateBitmap32(img.width(), img.height(), &bits));
  if (!bmp) return nullptr;
  auto* out = static_cast<uint32_t*>(bits);
  // The colour key is the bottom-left pixel: rows run top-down, so index (h-1)*w is the first
  // pixel of the last row, index 8 in a 4 x 3 image.
  const uint32_t key = src[static_cast<size_t>(img.height() - 1) * static_cast<size_t>(img.width())] & 0x00FFFFFFu;
  for (size_t i = 0; i < src.size(); ++i) {
    uint32_t p = src[i];
    uint32_t a = p >> 24;
    // A keyed pixel gets alpha 0, so the premultiplication below turns it into an all-zero, fully
    // transparent pixel.
    if (keyTransparent && (p & 0x00FFFFFFu) == key) a = 0;
    // AlphaBlend with AC_SRC_ALPHA expects colour already multiplied by alpha: red 200 at alpha
    // 128 becomes 200*128/255 = 100.
    const uint32_t r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255, b = (p & 0xFF) * a / 255;
    out[i] = (a << 24) | (r << 16) | (g << 8) | b;
  }
  return bmp;
}

}  // namespace

void* Image::CreatePremultipliedBitmap() const {
  // Always unkeyed and not cached: each call makes a new bitmap that the caller must delete.
  return data_ ? MakePremultiplied(*this, data_->pixels, false) : nullptr;
}

void Image::Draw(void* dcHandle, int x, int y, int w, int h, bool keyTransparent) const {
  if (!data_ || w <= 0 || h <= 0) return;
  HDC dc = static_cast<HDC>(dcHandle);
  // Keying applies only to pictures without alpha; a picture with its own alpha ignores the
  // request.
  const bool key = keyTransparent && !data_->hasAlpha;
  // The cache is rebuilt when it is missing or when the key choice differs from the last draw, so
  // alternating keyed and unkeyed draws rebuild it every time.
  if (!data_->bitmap || data_->keyed != key) {
    data_->bitmap.reset(MakePremultiplied(*this, data_->pixels, key));
    data_->keyed = key;
    if (!data_->bitmap) return;
  }
  // The selection is undone before the memory DC is deleted, because the objects are destroyed in
  // reverse order of declaration.
  const UniqueMemoryDc mem(::CreateCompatibleDC(dc));
  const SelectedObject selected(mem.get(), data_->bitmap.get());
  // With a constant alpha of 255 and AC_SRC_ALPHA, each pixel's own alpha alone decides the blend.
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ::SetStretchBltMode(dc, HALFTONE);
  // gdi32's own entry: msimg32.dll, which only forwards to it, is no known
  // DLL and would be looked for beside the setup file first.
  ::GdiAlphaBlend(dc, x, y, w, h, mem.get(), 0, 0, data_->width, data_->height, bf);
}

namespace {

// The pixels of a 32-bit top-down copy of a bitmap.
std::vector<uint32_t> ReadPixels(HBITMAP bmp, int w, int h) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
  BITMAPINFO bi = Info32(w, h);
  const WindowDc dc;
  // GetDIBits converts through the screen DC into Info32's top-down layout. Anything short of h
  // lines gives an empty vector, which the callers treat as failure.
  const int lines = ::GetDIBits(dc.get(), bmp, 0, static_cast<UINT>(h), px.data(), &bi, DIB_RGB_COLORS);
  if (lines != h) px.clear();
  return px;
}

}  // namespace

Image LoadIconImage(const std::wstring& path, int size) {
  UniqueIcon icon;
  UINT id = 0;
  // Exactly one icon of size x size must come back; put() hands the call the slot to fill.
  if (::PrivateExtractIconsW(path.c_str(), 0, size, size, icon.put(), &id, 1, LR_LOADFROMFILE) != 1 || !icon) return {};
  // Drawn onto a transparent 32-bit surface: the icon's own alpha, or its mask.
  void* bits = nullptr;
  UniqueBitmap surface(static_cast<HBITMAP>(CreateBitmap32(size, size, &bits)));
  Image result;
  if (surface) {
    std::vector<uint32_t> px;
    {
      const UniqueMemoryDc mem(::CreateCompatibleDC(nullptr));
      const SelectedObject selected(mem.get(), surface.get());
      // The surface is zeroed first, so pixels the icon leaves untouched read as fully
      // transparent.
      std::fill_n(static_cast<uint32_t*>(bits), static_cast<size_t>(size) * static_cast<size_t>(size), 0u);
      ::DrawIconEx(mem.get(), 0, 0, icon.get(), size, size, 0, nullptr, DI_NORMAL);
      ::GdiFlush();
      // The GdiFlush above makes batched GDI drawing reach the section's memory before the bits
      // are copied.
      px.assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + size * size);
    }
    // The surface is released here because px already holds a copy of its pixels.
    surface.reset();
    // Icons without an alpha channel leave alpha 0 where they drew: the mask
    // decides, read separately.
    bool anyAlpha = false;
    // Any non-zero alpha means the icon drew with its own alpha channel; all-zero alpha means it
    // had none.
    for (uint32_t p : px) anyAlpha = anyAlpha || (p >> 24) != 0;
    if (!anyAlpha) {
      ICONINFO info{};
      if (::GetIconInfo(icon.get(), &info)) {
        // The icon's bitmaps are copies, the caller's to delete.
        const UniqueBitmap maskBits(info.hbmMask), colorBits(info.hbmColor);
        std::vector<uint32_t> mask = maskBits ? ReadPixels(maskBits.get(), size, size) : std::vector<uint32_t>();
        for (size_t i = 0; i < px.size(); ++i) {
          // A mask pixel that is not black marks a transparent spot. If the mask could not be
          // read, every pixel becomes opaque.
          const bool clear = !mask.empty() && (mask[i] & 0x00FFFFFFu) != 0;
          px[i] = clear ? 0u : (px[i] | 0xFF000000u);
        }
      }
    } else {
      // DrawIconEx leaves premultiplied pixels; keep straight alpha.
      for (auto& p : px) {
        const uint32_t a = p >> 24;
        if (a == 0 || a == 255) continue;
        // Divides the premultiplication back out, capped at 255: colour 64 at alpha 128 gives
        // 64*255/128 = 127.
        auto un = [a](uint32_t c) { return std::min<uint32_t>(255, c * 255 / a); };
        p = (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
      }
    }
    // hasAlpha is true on both paths, since the mask path has written alpha too.
    result = Image::FromPixels(size, size, std::move(px), true);
  }
  return result;
}

Image LoadPngImage(const std::wstring& path) {
  ComPtr<IWICImagingFactory> factory;
  // CreateInProcess makes COM ready for this thread before creating the factory.
  if (!CreateInProcess(CLSID_WICImagingFactory, IID_IWICImagingFactory, factory)) return {};
  // Only a PNG: a file of another kind under that name is no logo.
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapDecoder> decoder;
  // A decoder created for the PNG container format accepts only PNG data, so Initialize fails on a
  // file of any other kind.
  if (FAILED(factory->CreateStream(stream.put())) || FAILED(stream->InitializeFromFilename(path.c_str(), GENERIC_READ)) ||
      FAILED(factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, decoder.put())) ||
      FAILED(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand)))
    return {};
  ComPtr<IWICBitmapFrameDecode> frame;
  // Only the first frame is used.
  if (FAILED(decoder->GetFrame(0, frame.put()))) return {};
  ComPtr<IWICFormatConverter> converter;
  // The converter turns any PNG pixel layout into straight 32-bit BGRA, which read as a
  // little-endian uint32 gives alpha, red, green, blue from the top byte down.
  if (FAILED(factory->CreateFormatConverter(converter.put())) ||
      FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return {};
  UINT w = 0, h = 0;
  // Sides over 16384 are refused, which keeps the byte count below within UINT: 16384*16384*4 is 1
  // GiB.
  if (FAILED(converter->GetSize(&w, &h)) || w == 0 || h == 0 || w > 16384 || h > 16384) return {};
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  // A stride of w*4 bytes packs the rows back to back with no padding.
  if (FAILED(converter->CopyPixels(nullptr, w * 4, static_cast<UINT>(px.size() * 4),
                                   reinterpret_cast<BYTE*>(px.data()))))
    return {};
  return Image::FromPixels(static_cast<int>(w), static_cast<int>(h), std::move(px), true);
}

Image LoadBmpImage(const std::wstring& path) {
  // LR_CREATEDIBSECTION keeps the file's own pixel format instead of converting it to the
  // screen's.
  const UniqueBitmap bmp(static_cast<HBITMAP>(
      ::LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION)));
  if (!bmp) return {};
  BITMAP info{};
  Image result;
  if (::GetObjectW(bmp.get(), sizeof info, &info) && info.bmWidth > 0 && info.bmHeight != 0) {
    // A negative bmHeight marks a top-down bitmap; either way the absolute value is the row count,
    // and ReadPixels asks for top-down rows.
    const int w = info.bmWidth, ht = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    std::vector<uint32_t> px = ReadPixels(bmp.get(), w, ht);
    // Any alpha in the BMP is ignored: FromPixels makes every pixel opaque.
    if (!px.empty()) result = Image::FromPixels(w, ht, std::move(px), false);
  }
  return result;
}

PictureFit FitPicture(int pw, int ph, int bw, int bh, bool stretch, bool proportional, bool center) {
  PictureFit f{0, 0, pw, ph};
  // A picture without a positive size gets an all-zero fit.
  if (pw <= 0 || ph <= 0) return {};
  if (stretch) {
    // Comparing bw*ph with bh*pw in 64 bits compares the aspect ratios without division or
    // overflow. A 200 x 100 picture in a 300 x 300 box gives 30000 <= 60000, so its width is 300
    // and its height 100*300/200 = 150.
    if (proportional) {
      // As large as fits: the box's width decides unless the height is short.
      if (static_cast<int64_t>(bw) * ph <= static_cast<int64_t>(bh) * pw) {
        f.w = bw;
        f.h = static_cast<int>(static_cast<int64_t>(ph) * bw / pw);
      } else {
        f.h = bh;
        f.w = static_cast<int>(static_cast<int64_t>(pw) * bh / ph);
      }
    } else {
      f.w = bw;
      f.h = bh;
    }
  }
  // Centring applies whether or not the picture is stretched, and an unstretched picture larger
  // than the box gets negative offsets. Without centring, the picture sits at 0, 0.
  if (center) {
    f.x = (bw - f.w) / 2;
    f.y = (bh - f.h) / 2;
  }
  return f;
}

}  // namespace ek::platform
