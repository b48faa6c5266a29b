/*
 * Thin wrappers over shell, COM automation and broadcast services. Special folder paths, change
 * notifications and type-library calls use functions looked up in shell32 or oleaut32 on first use
 * and kept in static locals. Each call checks that pointer and fails or does nothing when the
 * lookup failed. Shortcuts are written and read through an in-process ShellLink object and its
 * IPersistFile interface, so COM must already be usable on the calling thread.
 */
#include "platform/shell.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/handles.h"
#include "platform/system_library.h"

namespace ek::platform {

std::wstring ShellFolder(int csidl) {
  static const auto getFolderPath = SystemFunction<decltype(&::SHGetFolderPathW)>(L"shell32.dll", "SHGetFolderPathW");
  wchar_t buf[MAX_PATH];
  // On failure, or when the function could not be found, an empty string is returned. The buffer
  // is MAX_PATH long, as SHGetFolderPathW requires.
  if (!getFolderPath || FAILED(getFolderPath(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buf))) return std::wstring();
  return buf;
}

bool CreateShellLink(const std::wstring& linkPath, const ShellLinkData& d) {
  ComPtr<IShellLinkW> link;
  if (!CreateInProcess(CLSID_ShellLink, IID_IShellLinkW, link)) return false;
  // The setters' results are not checked. Only creating the object, getting IPersistFile and
  // saving decide the result.
  link->SetArguments(d.arguments.c_str());
  link->SetDescription(d.description.c_str());
  link->SetPath(d.target.c_str());
  if (!d.workingDirectory.empty()) link->SetWorkingDirectory(d.workingDirectory.c_str());
  if (!d.iconPath.empty()) link->SetIconLocation(d.iconPath.c_str(), d.iconIndex);
  link->SetShowCmd(d.showCommand);
  ComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.put_void()))) return false;
  return SUCCEEDED(file->Save(linkPath.c_str(), FALSE));
}

std::optional<ShellLinkData> ReadShellLink(const std::wstring& linkPath) {
  ComPtr<IShellLinkW> link;
  if (!CreateInProcess(CLSID_ShellLink, IID_IShellLinkW, link)) return std::nullopt;
  ComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.put_void()))) return std::nullopt;
  if (FAILED(file->Load(linkPath.c_str(), STGM_READ))) return std::nullopt;
  ShellLinkData d;
  // One buffer is reused for every field. A field is filled only when its getter succeeds; the
  // rest keep the defaults of ShellLinkData.
  wchar_t buf[4096];
  // SLGP_RAWPATH returns the target as stored, with environment variables left unexpanded.
  if (SUCCEEDED(link->GetPath(buf, 4096, nullptr, SLGP_RAWPATH))) d.target = buf;
  if (SUCCEEDED(link->GetArguments(buf, 4096))) d.arguments = buf;
  if (SUCCEEDED(link->GetDescription(buf, 4096))) d.description = buf;
  if (SUCCEEDED(link->GetWorkingDirectory(buf, 4096))) d.workingDirectory = buf;
  int icon = 0;
  if (SUCCEEDED(link->GetIconLocation(buf, 4096, &icon))) {
    d.iconPath = buf;
    d.iconIndex = icon;
  }
  int show = 0;
  if (SUCCEEDED(link->GetShowCmd(&show))) d.showCommand = show;
  return d;
}

void NotifyAssociationsChanged(bool idList) {
  static const auto changeNotify = SystemFunction<decltype(&::SHChangeNotify)>(L"shell32.dll", "SHChangeNotify");
  // With `idList`, SHCNF_IDLIST is passed as the item flags. Both item pointers are null either
  // way.
  if (changeNotify) changeNotify(SHCNE_ASSOCCHANGED, idList ? SHCNF_IDLIST : 0, nullptr, nullptr);
}

// The broadcast skips hung windows and waits at most 5000 ms in all, so one stuck program cannot
// hold the caller. The reply is ignored.
void BroadcastEnvironmentChange() {
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                        SMTO_ABORTIFHUNG, 5000, &result);
}

// Posted rather than sent, so the caller never waits on any receiving window.
void BroadcastFontChange() { ::PostMessageW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0); }
// Returns the number of fonts added from the file, which is 0 on failure.
int AddFont(const std::wstring& path) { return ::AddFontResourceW(path.c_str()); }
bool RemoveFont(const std::wstring& path) { return ::RemoveFontResourceW(path.c_str()) != 0; }
void RefreshWallpaper() { ::SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, nullptr, SPIF_SENDWININICHANGE); }

namespace {

// The automation library is loaded for the type library records only.
ITypeLib* LoadTypeLibrary(const std::wstring& path) {
  static const auto load = SystemFunction<decltype(&::LoadTypeLib)>(L"oleaut32.dll", "LoadTypeLib");
  ITypeLib* lib = nullptr;
  if (!load || FAILED(load(path.c_str(), &lib))) return nullptr;
  return lib;
}

}  // namespace

// `loaded` tells the two failures apart: false with `*loaded` false means the library could not be
// loaded at all. False with `*loaded` true means registering it failed.
bool RegisterTypeLibrary(const std::wstring& path, const std::wstring& helpDir, bool* loaded) {
  if (loaded) *loaded = false;
  ITypeLib* lib = LoadTypeLibrary(path);
  if (!lib) return false;
  if (loaded) *loaded = true;
  static const auto registerLib = SystemFunction<decltype(&::RegisterTypeLib)>(L"oleaut32.dll", "RegisterTypeLib");
  // Copies are made because RegisterTypeLib takes non-const string pointers.
  std::wstring p = path, h = helpDir;
  HRESULT hr = registerLib ? registerLib(lib, p.data(), h.empty() ? nullptr : h.data()) : E_FAIL;
  // The library is released on both the success and the failure path once registration has been
  // tried.
  lib->Release();
  return SUCCEEDED(hr);
}

bool UnregisterTypeLibrary(const std::wstring& path) {
  ITypeLib* lib = LoadTypeLibrary(path);
  if (!lib) return false;
  static const auto unregister = SystemFunction<decltype(&::UnRegisterTypeLib)>(L"oleaut32.dll", "UnRegisterTypeLib");
  TLIBATTR* attr = nullptr;
  bool ok = false;
  // The registration is removed by the identity read from the library file itself: its GUID,
  // version, locale and system kind. The attributes are handed back before the library is
  // released.
  if (unregister && SUCCEEDED(lib->GetLibAttr(&attr)) && attr) {
    ok = SUCCEEDED(unregister(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind));
    lib->ReleaseTLibAttr(attr);
  }
  lib->Release();
  return ok;
}

bool CallDllExport(const std::wstring& path, const char* exportName) {
  // The library's own folder serves its dependencies, and the system folder;
  // never the setup file's folder or the current one.
  UniqueModule mod(
      ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
  if (!mod) return false;
  using Fn = HRESULT(STDAPICALLTYPE*)();
  // The cast goes through void* to turn the FARPROC into the wanted function type.
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(mod.get(), exportName)));
  if (!fn) return false;
  // The export's HRESULT is ignored. True means only that the export was found and called; the
  // module is unloaded when `mod` goes out of scope.
  fn();
  return true;
}

void BeepOk() { ::MessageBeep(MB_OK); }

}  // namespace ek::platform
