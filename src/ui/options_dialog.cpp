/*
 * Builds and runs the installer's Options dialog: install scope, destination folder, a custom
 * choice list, components, user-information fields and additional tasks. LoadOptionsTexts fills
 * texts_ from the language file whether or not the window exists. Open then creates the controls
 * once (EnsureCreated), copies the shared State() into them (SyncFromState), sets their captions
 * (ApplyTexts), restacks them (LayoutGroups) and shows the dialog modally. Task and component
 * ticks are written to State() as they are clicked. ButtonOKClick validates the fields, stores the
 * folder, choice and user info, runs the dialog's command stages and ends the modal loop as
 * Accepted or Halted.
 */
#include "ui/options_dialog.h"

#include "actions/command_list.h"
#include "actions/variables_section.h"
#include "base/record_list.h"
#include "base/text.h"
#include "config/language.h"
#include "config/utilities.h"
#include "config/variables.h"
#include "core/host.h"
#include "core/command_line.h"
#include "core/setup_log.h"
#include "core/setup_state.h"
#include "platform/common_dialogs.h"
#include "platform/file_system.h"
#include "ui/main_window.h"

namespace ek {
namespace {

using platform::Rect;
namespace anchor = platform::anchor;

// Designed client width; LayoutGroups also uses it as the minimum client width.
constexpr int kClientWidth = 390;
// Designed client height; it only serves to derive OK's gap to the bottom edge.
constexpr int kClientHeight = 531;
// OK's designed place is 495 in that height, 25 high: 11 above the bottom.
constexpr int kOkBottomGap = kClientHeight - 495 - 25;
// Client width used instead of kClientWidth when the -wideoptions switch is given.
constexpr int kWideWidth = 512;
// Anchored left, top and right, so the control widens along with the dialog.
constexpr unsigned kStretch = anchor::kLeft | anchor::kTop | anchor::kRight;
// Anchored top and right, so the small browse buttons stay at the right edge of their group.
constexpr unsigned kRightEdge = anchor::kTop | anchor::kRight;
constexpr int kCheckGlyph = 20;  // the box and its gap before a check box's text

// Reads a setup string, takes the current language's part of it and expands its variables.
std::wstring Picked(std::wstring_view key) { return ExpandVariables(PickLanguageText(SetupString(key))); }

// "%s" filled without expanding the rest.
std::wstring FormatOnly(const std::wstring& text, const std::wstring& argument) {
  // Only the first "%s" is replaced, e.g. "Free: %s" with "1.2 GB" gives "Free: 1.2 GB"; text
  // without "%s" comes back unchanged.
  const size_t p = text.find(L"%s");
  if (p == std::wstring::npos) return text;
  return text.substr(0, p) + argument + text.substr(p + 2);
}

std::wstring RequiredText(int64_t bytes) { return FormatAndExpand(LangText(L"DestinationFolder", 5), SizeText(bytes)); }
std::wstring AvailableText(const std::wstring& folder) {
  return FormatOnly(LangText(L"DestinationFolder", 6), SizeText(static_cast<int64_t>(DriveFreeSpace(folder))));
}

std::wstring TrimFolder(const std::wstring& text) {
  std::wstring t = Trim(text);
  if (!t.empty() && t.back() == L'\\') t.pop_back();
  return t;
}

// Accepts an optional sign followed by digits only, so "-" and "12a" fail; a digit string that
// passes must also give a value from ParseInt32.
bool IsInteger(const std::wstring& text) {
  if (text.empty()) return false;
  size_t i = (text[0] == L'-' || text[0] == L'+') ? 1 : 0;
  if (i >= text.size()) return false;
  for (; i < text.size(); ++i)
    if (text[i] < L'0' || text[i] > L'9') return false;
  return ParseInt32(text).has_value();
}

}  // namespace

// "D:" becomes "D:\"; a path containing ":\" or starting with "\\" is kept as it is; any other
// text is taken relative to setupFolder, with one leading backslash dropped, so "\Tools" and
// "Tools" both become setupFolder + "\Tools".
std::wstring CompleteInstallFolder(const std::wstring& text, const std::wstring& setupFolder) {
  std::wstring dir = text;
  if (dir.size() == 2 && dir[1] == L':') dir += L"\\";
  if (!Contains(dir, L":\\") && dir.rfind(L"\\\\", 0) != 0) {
    if (!dir.empty() && dir[0] == L'\\') dir.erase(0, 1);
    dir = setupFolder + L"\\" + dir;
  }
  return dir;
}

// One dialog per process, a function-local static built on the first call.
OptionsDialog& OptionsForm() {
  static OptionsDialog dialog;
  return dialog;
}

// Skips field separators to reach the field with that index. A field counts only if a separator
// follows it, so the last field of a record without a trailing separator, a missing record and a
// record with too few fields all give an empty string.
std::wstring ComponentField(size_t index, int field) {
  const std::wstring record = ReadRecord(Config(), L"Components", index);
  if (record.empty()) return {};
  size_t pos = 0;
  for (int k = 0; k < field; ++k) {
    pos = record.find(kFieldSeparator, pos);
    if (pos == std::wstring::npos) return {};
    pos += kFieldSeparator.size();
  }
  const size_t end = record.find(kFieldSeparator, pos);
  if (end == std::wstring::npos) return {};
  return record.substr(pos, end - pos);
}

namespace {

// The package's own total, as the builder wrote it: the "$SIZE" of a record
// that stands for all files.
int64_t PackageTotalSize() { return ParseInt64(SetupString(L"TotalSize", L"0")).value_or(0); }

// Text that does not parse counts as 0.
int64_t Number(std::wstring_view text) { return ParseInt64(text).value_or(0); }

}  // namespace

// Field 3 holds either a number or "$SIZE". For "$SIZE" the record is searched for a source token,
// and the first match in this order decides: $ALLFILES or $TOTALFILES gives the package total,
// $SOURCEDIR gives SourceSize, $ADDONFILES gives AddonSize, $DATAFILE gives the package total
// again. A record with none of them counts 0.
int64_t ComponentSize(size_t index) {
  const auto& s = State();
  const std::wstring f3 = ComponentField(index, 3);
  if (f3.empty()) return 0;
  if (!EqualsNoCase(f3, L"$SIZE")) return Number(f3);
  const std::wstring record = ReadRecord(Config(), L"Components", index);
  if (ContainsNoCase(record, L"$ALLFILES") || ContainsNoCase(record, L"$TOTALFILES")) return PackageTotalSize();
  if (ContainsNoCase(record, L"$SOURCEDIR")) return s.SourceSize;
  if (ContainsNoCase(record, L"$ADDONFILES")) return s.AddonSize;
  if (ContainsNoCase(record, L"$DATAFILE")) return PackageTotalSize();
  return 0;
}

// Adds up the checked items of the state's component list, matching each item to the Components
// record with the same index, and stores the sum in State().TotalSize.
int64_t ComponentsSize() {
  auto& s = State();
  int64_t r = 0;
  const auto& items = s.Options.CheckListBox1;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].checked) continue;
    const std::wstring t = ReadRecord(Config(), L"Components", i);
    if (t.empty()) continue;
    const std::wstring f3 = ComponentField(i, 3);
    // A "$SIZE" field takes its size from the state's totals; any other field counts as its own
    // number.
    const bool derived = ContainsNoCase(f3, L"$SIZE");
    // An all-files item assigns instead of adding. With a checked 100, then an all-files 5000,
    // then a checked 200, the result is 5000 + 200 = 5200.
    if (ContainsNoCase(t, L"$ALLFILES") || ContainsNoCase(t, L"TOTALFILES")) r = derived ? PackageTotalSize() : Number(f3);
    else if (ContainsNoCase(t, L"$SOURCEDIR")) r += derived ? s.SourceSize : Number(f3);
    else if (ContainsNoCase(t, L"$ADDONFILES")) r += derived ? s.AddonSize : Number(f3);
    else if (!f3.empty() && !EqualsNoCase(f3, L"$SIZE")) r += Number(f3);
  }
  s.TotalSize = r;
  return r;
}

// Prepares every caption in texts_ from the language file and the setup settings. Captions are
// pushed into the controls at the end only if the window already exists; otherwise Open applies
// them.
void OptionsDialog::LoadOptionsTexts() {
  auto& s = State();
  auto& o = s.Options;
  if (o.RadioGroup1.visible) {
    texts_.radioCaption = ExpandVariables(LangText(L"AdditionalTasks", 10));
    texts_.radioCurrentUser = ExpandVariables(LangText(L"AdditionalTasks", 12));
    texts_.radioAllUsers = ExpandVariables(LangText(L"AdditionalTasks", 11));
  }
  texts_.folderCaption = ExpandVariables(LangText(L"DestinationFolder", 4));
  texts_.required = RequiredText(s.TotalSize);
  texts_.available = AvailableText(s.InstallDir);
  // GroupBox4.visible is read here, before the CustomComponents block below sets it, so the summed
  // size replaces the package total only if the group was already marked visible.
  if (o.GroupBox4.visible && SetupBool(L"CalcCompoSize")) texts_.required = RequiredText(ComponentsSize());
  texts_.tasksCaption = ExpandVariables(LangText(L"AdditionalTasks", 0));
  texts_.programs = ExpandVariables(LangText(L"AdditionalTasks", 3));
  texts_.desktop = ExpandVariables(LangText(L"AdditionalTasks", 4));
  texts_.startup = ExpandVariables(LangText(L"AdditionalTasks", 9, L"Launch on Windows startup"));
  if (o.CheckAddTask.visible) texts_.addTask = Picked(L"InfoCustomBoxName");
  if (o.CheckAssociate.visible) {
    std::wstring list;
    // Each Extensions entry adds " .<first field>,". For "txt" and "doc" this gives " .txt, .doc,"
    // before the last comma is dropped.
    if (const auto* section = Config().GetSection(L"Extensions"))
      for (const auto& e : section->entries) list += L" ." + SplitRecord(e.value)[0] + L",";
    if (!list.empty() && list.back() == L',') list.pop_back();
    texts_.associate = ExpandVariables(FormatAndExpand(LangText(L"AdditionalTasks", 6), list));
  }
  if (o.GroupBox3.visible) {
    texts_.comboCaption = Picked(L"CustomComboBoxName");
    texts_.comboItems.clear();
    // The configured items are separated by "##", and each one is language-picked and expanded.
    for (const auto& item : Split(SetupString(L"CustomComboBoxItems"), L"##"))
      texts_.comboItems.push_back(ExpandVariables(PickLanguageText(item)));
    const auto& items = texts_.comboItems;
    // A remembered choice text is matched to the new list case-insensitively. For example, "basic"
    // against {"Basic","Full"} gives index 0; without a match the previous index is kept.
    if (!s.ComboBox.empty()) {
      for (size_t i = 0; i < items.size(); ++i)
        if (EqualsNoCase(items[i], s.ComboBox)) {
          s.ComboBoxIndex = static_cast<int32_t>(i);
          break;
        }
    }
    // Normalises the stored text to the exact item of the list, so "basic" above becomes "Basic".
    if (s.ComboBoxIndex >= 0 && static_cast<size_t>(s.ComboBoxIndex) < items.size())
      s.ComboBox = items[static_cast<size_t>(s.ComboBoxIndex)];
  }
  // The CustomComponents setting makes the components group visible and renames each item from
  // field 0 of its record; an empty field 0 keeps the current name.
  if (SetupBool(L"CustomComponents")) {
    o.GroupBox4.visible = true;
    texts_.componentsCaption = Picked(L"CustomComponentsText");
    texts_.componentsDesc = Picked(L"CustomComponentsDesc");
    for (size_t i = 0; i < o.CheckListBox1.size(); ++i) {
      const auto fields = SplitRecord(ReadRecord(Config(), L"Components", i));
      if (!fields[0].empty()) o.CheckListBox1[i].text = ExpandVariables(PickLanguageText(fields[0]));
    }
  }
  if (o.GroupBox5.visible) {
    texts_.userCaption = ExpandVariables(LangText(L"UserInformation", 0));
    texts_.userIntro = ExpandVariables(LangText(L"UserInformation", 2));
    // A trailing "*" marks a required field; ApplyTexts strips it again for the accessible names.
    if (o.EUser.visible) texts_.userName = Picked(L"QueryTextName") + (SetupBool(L"QueryTextReq") ? L"*" : L"");
    if (o.ECustomInfo.visible)
      texts_.customName = Picked(L"QueryCustomName") + (SetupBool(L"QueryCustomReq") ? L"*" : L"");
  }
  if (Switch(L"-updateinstalldir")) ResolveInstallPaths();
  // Without a window the prepared texts wait in texts_ until Open applies them.
  if (created_) {
    SyncFromState();
    ApplyTexts();
    LayoutGroups();
  }
}

// Before the window exists, the prepared index is returned if it lies inside the prepared list,
// else -1. Afterwards the list's live selection is returned, which is stored in State only by
// ComboChanged or OK.
int OptionsDialog::ComboSelection() const {
  const int prepared = State().ComboBoxIndex;
  if (!created_) return prepared >= 0 && static_cast<size_t>(prepared) < texts_.comboItems.size() ? prepared : -1;
  return ComboBox1->ItemIndex();
}

// Kept in font_ so that EnsureCreated can apply it. On a live window every control is refont-ed
// and the layout redone, since the measured text heights depend on the font.
void OptionsDialog::SetFont(const std::wstring& face, int points) {
  font_ = platform::FontStyle{face, points};
  if (!created_) return;
  form_.SetFont(font_);
  for (auto& c : form_.controls()) c->SetFont(font_);
  LayoutGroups();
}

// Builds the window and its controls only once. Returns false when the form cannot be created, and
// Open then reports Closed without showing anything.
bool OptionsDialog::EnsureCreated() {
  if (created_) return true;
  form_.SetFont(font_);
  platform::FormStyle style;
  style.resizable = true;
  style.minimizeBox = false;
  style.appWindow = false;
  // Owned by the main window when that window exists, so the dialog stays above it.
  style.owner = MainForm().Exists() ? &MainForm().form() : nullptr;
  form_.SetPalette(DialogPalette());
  if (!form_.Create(L"TFormOptions", L"Options", kClientWidth, kClientHeight, form_.palette().window, style))
    return false;
  platform::Form::Handlers h;
  // Escape and the close box wait for OK's commands to end.
  h.cancel = [this] {
    // While commands run these requests are dropped, not queued; a Halt from the commands ends the
    // dialog through ButtonOKClick instead.
    if (!commandsRunning_) form_.EndModal(static_cast<int>(Result::Closed));
  };
  h.closed = [this] {
    if (!commandsRunning_) form_.EndModal(static_cast<int>(Result::Closed));
  };
  // Open sets focusOk_, so OK takes the focus on the first activation after each opening, and only
  // then.
  h.activated = [this] {
    if (focusOk_) {
      focusOk_ = false;
      ButtonOK->Focus();
    }
  };
  // Keeps OK horizontally centred as the user resizes the dialog.
  h.resized = [this] { ButtonOK->SetLeft(form_.ClientWidth() / 2 - ButtonOK->Width() / 2); };
  h.dpiChanged = [this] { LayoutGroups(); };
  form_.SetHandlers(std::move(h));

  // In the order of Tab, which is the order on screen after the layout.
  RadioGroup1 = form_.AddRadioGroup(L"RadioGroup1", nullptr, L"", Rect{16, 12, 360, 74}, {L"Current User", L"All Users"});
  // The rectangles below are design positions; LayoutGroups restacks the groups vertically.
  // RadioGroup1 and GroupBox1 share top 12 until the layout moves the folder group below a visible
  // scope group.
  RadioGroup1->SetAnchors(kStretch);
  RadioGroup1->SetOnClick([this] { ScopeClick(); });
  RadioGroup1->Show(false);

  GroupBox1 = form_.AddGroupBox(L"GroupBox1", nullptr, L"Installation Folder", Rect{16, 12, 360, 113});
  GroupBox1->SetAnchors(kStretch);
  EInstallDir = form_.AddEdit(L"EInstallDir", GroupBox1, Rect{16, 26, 298, 21});
  EInstallDir->SetAnchors(kStretch);
  // Enter in the folder field acts like OK.
  EInstallDir->SetOnEnter([this] { ButtonOKClick(); });
  // Only typing in the field refreshes the free space. Code that sets the text while the field has
  // no focus calls UpdateFreeSpace itself.
  EInstallDir->SetOnChange([this] {
    if (EInstallDir->HasFocus()) UpdateFreeSpace(EInstallDir->Text());
  });
  Button1 = form_.AddButton(L"Button1", GroupBox1, L"...", Rect{323, 25, 23, 23}, [this] { BrowseFolderClick(); });
  Button1->SetAnchors(kRightEdge);
  Label2 = form_.AddLabel(L"Label2", GroupBox1, L"", Rect{16, 64, 0, 0});
  Label3 = form_.AddLabel(L"Label3", GroupBox1, L"", Rect{16, 86, 0, 0});

  GroupBox3 = form_.AddGroupBox(L"GroupBox3", nullptr, L"Select", Rect{16, 134, 360, 64});
  GroupBox3->SetAnchors(kStretch);
  GroupBox3->Show(false);
  ComboBox1 = form_.AddComboBox(L"ComboBox1", GroupBox3, Rect{16, 26, 329, 21});
  ComboBox1->SetAnchors(kStretch);
  ComboBox1->SetOnChange([this] { ComboChanged(); });

  GroupBox4 = form_.AddGroupBox(L"GroupBox4", nullptr, L"Components", Rect{16, 352, 360, 137});
  GroupBox4->SetAnchors(kStretch);
  GroupBox4->Show(false);
  CheckListBox1 = form_.AddCheckList(L"CheckListBox1", GroupBox4, Rect{16, 24, 329, 74}, 17);
  CheckListBox1->SetAnchors(kStretch);
  CheckListBox1->SetOnSelect([this](int i) { ComponentSelected(i); });
  CheckListBox1->SetOnCheck([this](int i) { ComponentChecked(i); });
  platform::LabelOptions wrap{false, true, platform::TextAlign::Left, false, false};
  LCDesc = form_.AddLabel(L"LCDesc", GroupBox4, L"", Rect{16, 104, 329, 26}, wrap);
  LCDesc->SetAnchors(kStretch);

  GroupBox5 = form_.AddGroupBox(L"GroupBox5", nullptr, L"", Rect{16, 164, 360, 272});
  GroupBox5->SetAnchors(kStretch);
  GroupBox5->Show(false);
  Label1 = form_.AddLabel(L"Label1", GroupBox5, L"", Rect{16, 22, 329, 92}, wrap);
  Label1->SetAnchors(kStretch);
  LUser = form_.AddLabel(L"LUser", GroupBox5, L"", Rect{16, 70, 329, 14}, wrap);
  LUser->SetAnchors(kStretch);
  EUser = form_.AddEdit(L"EUser", GroupBox5, Rect{16, 90, 329, 21});
  EUser->SetAnchors(kStretch);
  platform::LabelOptions bottom{false, true, platform::TextAlign::Left, false, true};
  LCustomInfo = form_.AddLabel(L"LCustomInfo", GroupBox5, L"", Rect{16, 120, 329, 28}, bottom);
  LCustomInfo->SetAnchors(kStretch);
  ECustomInfo = form_.AddEdit(L"ECustomInfo", GroupBox5, Rect{16, 151, 297, 21});
  ECustomInfo->SetAnchors(kStretch);
  Button3 = form_.AddButton(L"Button3", GroupBox5, L"...", Rect{323, 150, 23, 23}, [this] { BrowseCustomClick(); });
  Button3->SetAnchors(kRightEdge);

  GroupBox2 = form_.AddGroupBox(L"GroupBox2", nullptr, L"Additional Tasks", Rect{16, 142, 360, 187});
  GroupBox2->SetAnchors(kStretch);
  // Each task check box starts hidden; SyncFromState shows the ones the options state marks
  // visible.
  auto check = [&](const wchar_t* name, int top, int height, bool wordWrap) {
    auto* c = form_.AddCheckBox(name, GroupBox2, L"", Rect{16, top, 325, height}, wordWrap);
    c->SetAnchors(kStretch);
    c->Show(false);
    return c;
  };
  CheckDesktop = check(L"CheckDesktop", 26, 17, false);
  CheckPrograms = check(L"CheckPrograms", 56, 17, false);
  CheckStartup = check(L"CheckStartup", 86, 17, false);
  CheckAddTask = check(L"CheckAddTask", 112, 29, true);
  CheckAssociate = check(L"CheckAssociate", 139, 38, true);
  auto& o = State().Options;
  // Ticks go into the options state at click time, not on OK, so they outlast Escape and the close
  // box.
  CheckDesktop->SetOnClick([this, &o] { o.CheckDesktop.checked = CheckDesktop->IsChecked(); });
  CheckPrograms->SetOnClick([this, &o] { o.CheckPrograms.checked = CheckPrograms->IsChecked(); });
  CheckStartup->SetOnClick([this, &o] { o.CheckStartup.checked = CheckStartup->IsChecked(); });
  CheckAddTask->SetOnClick([this, &o] { o.CheckAddTask.checked = CheckAddTask->IsChecked(); });
  CheckAssociate->SetOnClick([this, &o] { o.CheckAssociate.checked = CheckAssociate->IsChecked(); });

  // The default button, so Enter anywhere else in the dialog also runs OK.
  ButtonOK = form_.AddButton(L"ButtonOK", nullptr, L"OK", Rect{169, 495, 75, 25}, [this] { ButtonOKClick(); });
  ButtonOK->SetAnchors(anchor::kLeft | anchor::kBottom);
  form_.SetDefaultButton(ButtonOK);
  created_ = true;
  return true;
}

// The options state into the controls: which are in use, clickable, ticked.
void OptionsDialog::SyncFromState() {
  // Copies the options state into the controls: which are shown, enabled and ticked. Item 1 of the
  // radio group stands for all users.
  const auto& s = State();
  const auto& o = s.Options;
  RadioGroup1->Show(o.RadioGroup1.visible);
  RadioGroup1->Enable(o.RadioGroup1.enabled);
  RadioGroup1->SetItemIndex(o.RadioGroup1.checked ? 1 : 0);
  EInstallDir->Enable(o.EInstallDirEnabled);
  Button1->Enable(o.EInstallDirEnabled);
  GroupBox3->Show(o.GroupBox3.visible);
  ComboBox1->Enable(o.ComboBox1.enabled);
  GroupBox4->Show(o.GroupBox4.visible);
  std::vector<platform::CheckList::Item> items;
  for (const auto& c : o.CheckListBox1) items.push_back({c.text, c.checked, c.enabled});
  CheckListBox1->SetItems(items);
  GroupBox5->Show(o.GroupBox5.visible);
  Label1->Show(o.Label1Visible);
  LUser->Show(o.EUser.visible);
  EUser->Show(o.EUser.visible);
  EUser->Enable(o.EUser.enabled);
  LCustomInfo->Show(o.ECustomInfo.visible);
  ECustomInfo->Show(o.ECustomInfo.visible);
  ECustomInfo->Enable(o.ECustomInfo.enabled);
  const int type = SetupInt(L"QueryCustomType", 0);
  // The custom browse button exists only for QueryCustomType 2 (pick a file) and 3 (pick a
  // folder), the two types BrowseCustomClick handles.
  Button3->Show(o.ECustomInfo.visible && type >= 2);
  Button3->Enable(o.ECustomInfo.enabled);
  // Applies visibility, enabled state and tick of one task from its state record.
  auto sync = [](platform::CheckBox* box, const OptionControl& c) {
    box->Show(c.visible);
    box->Enable(c.enabled);
    box->SetChecked(c.checked);
  };
  sync(CheckDesktop, o.CheckDesktop);
  sync(CheckPrograms, o.CheckPrograms);
  sync(CheckStartup, o.CheckStartup);
  sync(CheckAddTask, o.CheckAddTask);
  sync(CheckAssociate, o.CheckAssociate);
}

void OptionsDialog::ApplyTexts() {
  const auto& o = State().Options;
  RadioGroup1->SetText(texts_.radioCaption);
  RadioGroup1->SetItems({texts_.radioCurrentUser, texts_.radioAllUsers});
  GroupBox1->SetText(texts_.folderCaption);
  EInstallDir->SetAccessibleName(texts_.folderCaption);
  Button1->SetAccessibleName(texts_.folderCaption + L" ...");
  Label2->SetText(texts_.required);
  Label3->SetText(texts_.available);
  GroupBox2->SetText(texts_.tasksCaption);
  CheckPrograms->SetText(texts_.programs);
  CheckDesktop->SetText(texts_.desktop);
  CheckStartup->SetText(texts_.startup);
  CheckAddTask->SetText(texts_.addTask);
  CheckAssociate->SetText(texts_.associate);
  GroupBox3->SetText(texts_.comboCaption);
  ComboBox1->SetAccessibleName(texts_.comboCaption.empty() ? L"Select" : texts_.comboCaption);
  // Escape keeps the user's pick: reopened over the same list while the
  // prepared choice is unchanged, the list shows what the user left.
  const bool keepPick = ComboBox1->Items() == texts_.comboItems && comboPreset_ == State().ComboBoxIndex;
  // comboPreset_ is the state index the list was last filled from. If the list is the same and
  // that index is unchanged, a pick made before Escape (say 2, with a preset of 0) is shown again.
  // A new prepared index such as 1 wins over it.
  const int pick = ComboBox1->ItemIndex();
  ComboBox1->SetItems(texts_.comboItems);
  ComboBox1->SetItemIndex(keepPick ? pick : State().ComboBoxIndex);
  // Remembered for the next call's comparison above.
  comboPreset_ = State().ComboBoxIndex;
  GroupBox4->SetText(texts_.componentsCaption);
  // Without a caption of its own the list is still the list of components.
  CheckListBox1->SetAccessibleName(texts_.componentsCaption.empty() ? L"Components" : texts_.componentsCaption);
  for (size_t i = 0; i < o.CheckListBox1.size(); ++i) CheckListBox1->SetItemText(i, o.CheckListBox1[i].text);
  LCDesc->SetText(texts_.componentsDesc);
  GroupBox5->SetText(texts_.userCaption);
  Label1->SetText(texts_.userIntro);
  LUser->SetText(texts_.userName);
  EUser->SetAccessibleName(ReplaceAll(texts_.userName, L"*", L""));
  LCustomInfo->SetText(texts_.customName);
  ECustomInfo->SetAccessibleName(ReplaceAll(texts_.customName, L"*", L""));
  Button3->SetAccessibleName(ReplaceAll(texts_.customName, L"*", L"") + L" ...");
}

void OptionsDialog::LayoutComponents() {
  // More than five components give a list 74 + 2 × 137 = 348 pixels high instead of 74.
  const int items = static_cast<int>(CheckListBox1->Items().size());
  // More than five items: the list gets three times the room.
  const int listHeight = items > 5 ? 74 + 2 * 137 : 74;
  CheckListBox1->SetHeight(listHeight);
  // Room for the longest description, so that none is cut.
  int descHeight = 26;
  // The description label is sized for the tallest text it can show: the group's general
  // description, or any component's description with its size, so that selecting an item never
  // clips the text.
  auto fit = [&](const std::wstring& text) {
    descHeight = std::max(descHeight, form_.MeasureText(LCDesc->Font(), text, LCDesc->Width()).h);
  };
  fit(texts_.componentsDesc);
  for (size_t i = 0; i < CheckListBox1->Items().size(); ++i) {
    std::wstring d = ExpandVariables(PickLanguageText(ComponentField(i, 1)));
    const int64_t size = ComponentSize(i);
    if (size != 0) d = d.empty() ? SizeText(size) : d + L" (" + SizeText(size) + L")";
    fit(d);
  }
  // The description sits 6 pixels below the list, and the group ends 7 pixels below the
  // description.
  LCDesc->SetBounds(Rect{16, CheckListBox1->Top() + listHeight + 6, LCDesc->Width(), descHeight});
  GroupBox4->SetHeight(LCDesc->Top() + descHeight + 7);
}

void OptionsDialog::LayoutUserInfo() {
  // Inner width of the group: 16 pixels on the left and 15 on the right.
  const int width = GroupBox5->Width() - 31;
  int y = 22;
  // Fields are stacked from y = 22, each label sized to its measured text height, with 3 pixels
  // before its edit and 10 after the edit.
  if (Label1->IsVisible() && !Label1->Text().empty()) {
    const int h = form_.MeasureText(Label1->Font(), Label1->Text(), width).h;
    Label1->SetBounds(Rect{16, y, width, h});
    y += h + 8;
  } else {
    // An intro without text is hidden, so it takes no room and counts as invisible from here on.
    Label1->Show(false);
  }
  if (EUser->IsVisible()) {
    const int h = form_.MeasureText(LUser->Font(), LUser->Text(), width).h;
    LUser->SetBounds(Rect{16, y, width, h});
    y += h + 3;
    EUser->SetBounds(Rect{16, y, width, 21});
    y += 21 + 10;
  }
  if (ECustomInfo->IsVisible()) {
    const int h = form_.MeasureText(LCustomInfo->Font(), LCustomInfo->Text(), width).h;
    LCustomInfo->SetBounds(Rect{16, y, width, h});
    y += h + 3;
    const bool browse = Button3->IsVisible();
    // The edit leaves 32 pixels for the browse button when that button is shown; the button itself
    // is always placed at the right end.
    ECustomInfo->SetBounds(Rect{16, y, browse ? width - 32 : width, 21});
    Button3->SetBounds(Rect{16 + width - 23, y - 1, 23, 23});
    y += 21 + 10;
  }
  GroupBox5->SetHeight(y + 2);
}

// Stacks the visible groups top to bottom: the scope group, the folder group, then groups 3, 4 and
// 5, each 10 pixels below the one before. The tasks group follows 12 pixels lower. The client
// height is then fitted to the content, with room for OK below it.
void OptionsDialog::LayoutGroups() {
  if (!created_) return;
  LayoutComponents();
  LayoutUserInfo();
  int b = GroupBox1->Top();
  if (RadioGroup1->IsVisible()) GroupBox1->SetTop(RadioGroup1->Top() + RadioGroup1->Height() + 10);
  b = GroupBox1->Top() + GroupBox1->Height();
  for (platform::Control* g : std::initializer_list<platform::Control*>{GroupBox3, GroupBox4, GroupBox5}) {
    if (!g->IsVisible()) continue;
    g->SetTop(b + 10);
    b = g->Top() + g->Height();
  }
  // Twice OK's height is left below the last group; for a 25-pixel button that is 50 pixels.
  const int okRoom = 2 * ButtonOK->Height();
  int height = 0;
  const bool anyTask = CheckDesktop->IsVisible() || CheckPrograms->IsVisible() || CheckStartup->IsVisible() ||
                       CheckAddTask->IsVisible() || CheckAssociate->IsVisible();
  if (!anyTask) {
    GroupBox2->Show(false);
    height = b + okRoom;
  } else {
    GroupBox2->Show(true);
    GroupBox2->SetTop(b + 12);
    // Stacked, so that hidden tasks leave no gaps; wrapped captions get the
    // height their text needs.
    const int textWidth = CheckAddTask->Width() - kCheckGlyph;
    // The three plain tasks are spaced by twice their height: a 17-pixel box at 26 puts the next
    // one at 60.
    int y = 26;
    for (platform::CheckBox* c : {CheckDesktop, CheckPrograms, CheckStartup}) {
      if (!c->IsVisible()) continue;
      c->SetTop(y);
      y = c->Top() + 2 * c->Height();
    }
    // The wrapped tasks start 10 pixels higher and take their designed height (29 or 38) or their
    // measured text height plus 4, whichever is larger.
    for (platform::CheckBox* c : {CheckAddTask, CheckAssociate}) {
      if (!c->IsVisible()) continue;
      const int designed = c == CheckAddTask ? 29 : 38;
      const int needed = form_.MeasureText(c->Font(), c->Text(), textWidth).h + 4;
      c->SetBounds(Rect{16, y - 10, c->Width(), std::max(designed, needed)});
      y = c->Top() + c->Height() + 10;
    }
    GroupBox2->SetHeight(y);
    height = GroupBox2->Top() + GroupBox2->Height() + okRoom;
  }
  // OK keeps its designed distance to the bottom edge (it is anchored there).
  const int okTop = height - kOkBottomGap - ButtonOK->Height();
  // With kOkBottomGap = 531 − 495 − 25 = 11 and a 25-pixel button, OK sits 36 pixels above the new
  // bottom.
  ButtonOK->SetTop(okTop);
  form_.SetClientSize(form_.ClientWidth(), height);
  // Set again after the resize: OK is anchored to the bottom, so the change of client height
  // shifts it, and this puts it back at okTop.
  ButtonOK->SetTop(okTop);
  ButtonOK->SetLeft(form_.ClientWidth() / 2 - ButtonOK->Width() / 2);
  // The user can widen the dialog but cannot make it shorter than its content.
  form_.SetMinClientSize(kClientWidth, height);
  const platform::Rect w = form_.WindowRect();
  // Only the vertical position is centred on the screen; the horizontal position is kept.
  form_.SetPosition(w.x, platform::ScreenHeight() / 2 - w.h / 2);
}

// Returns the value passed to EndModal: Accepted or Halted from OK, and Closed from Escape, the
// close box or a failed creation.
OptionsDialog::Result OptionsDialog::Open(const std::wstring& caption) {
  auto& s = State();
  if (!EnsureCreated()) return Result::Closed;
  form_.SetCaption(caption);
  SyncFromState();
  ApplyTexts();
  EInstallDir->SetText(s.InstallDir);
  // The edits are reloaded from State on every opening, so text typed before Escape, which OK did
  // not store, is replaced.
  if (EUser->IsVisible()) EUser->SetText(s.QueryText);
  if (ECustomInfo->IsVisible()) ECustomInfo->SetText(s.QueryCustom);
  // Widened before the layout, so wrapped texts are measured at the wide width.
  if (Switch(L"-wideoptions")) form_.SetClientSize(kWideWidth, form_.ClientHeight());
  LayoutGroups();
  form_.CenterOnMonitor();
  focusOk_ = true;
  // Escape or the close box keep the state fields but not the ticks: the
  // controls as the user left them are what the installation reads.
  return static_cast<Result>(form_.ShowModal());
}

void OptionsDialog::UpdateFreeSpace(const std::wstring& folder) {
  texts_.available = AvailableText(folder);
  Label3->SetText(texts_.available);
}

// Stores the chosen scope at once. The folder is swapped only while the folder field is enabled
// and no /D parameter was given.
void OptionsDialog::ScopeClick() {
  auto& s = State();
  s.Options.RadioGroup1.checked = RadioGroup1->ItemIndex() == 1;
  if (!EInstallDir->IsEnabled() || FindParam(L"/D") != 0) return;
  const int level = SetupInt(L"InstallLevel", 1);
  const bool allUsers = RadioGroup1->ItemIndex() == 1;
  // InstallLevel 2 uses InstallDir for all users and AltInstallDir for the current user; level 3
  // is the other way round; any other level leaves the folder alone.
  if (level == 2) EInstallDir->SetText(allUsers ? s.InstallDir : Picked(L"AltInstallDir"));
  else if (level == 3) EInstallDir->SetText(allUsers ? Picked(L"AltInstallDir") : s.InstallDir);
  UpdateFreeSpace(EInstallDir->Text());
}

// An empty result means the field keeps its old folder: nothing new was chosen, or the choice had
// at most one character.
std::wstring BrowsedInstallFolder(const std::wstring& old, const std::wstring& chosen, int mode) {
  std::wstring c = chosen;
  if (c == old || c.size() <= 1) return {};
  // Mode 0 appends the old folder's last name part. Old "C:\Program Files\App" with chosen
  // "D:\Tools" gives "D:\Tools\App".
  if (mode == 0) {
    c = c + L"\\" + FileNamePart(old);
  } else if (mode == 2) {
    const size_t colon = c.find(L':');
    c = colon == std::wstring::npos ? std::wstring() : c.substr(0, colon + 1);
  }
  if (c.size() == 2 && c[1] == L':') c += L"\\";
  return c;
}

// The field is trimmed first, so the last name part appended in mode 0 comes from the cleaned
// folder.
void OptionsDialog::BrowseFolderClick() {
  const std::wstring old = TrimFolder(EInstallDir->Text());
  EInstallDir->SetText(old);
  const std::wstring c = BrowsedInstallFolder(old, BrowseForFolder(old, false), SetupInt(L"SelectFolderMode", 0));
  if (c.empty()) return;
  EInstallDir->SetText(c);
  UpdateFreeSpace(c);
}

void OptionsDialog::BrowseCustomClick() {
  const int type = SetupInt(L"QueryCustomType", 0);
  // Type 2 opens a file picker at the current text and sets the field only when a file is chosen;
  // type 3 browses for a folder.
  if (type == 2) {
    platform::OpenFileRequest r;
    r.owner = form_.handle();
    r.filterName = L"Any Files (*.*)";
    r.patterns = L"*.*";
    r.initialPath = ECustomInfo->Text();
    if (auto f = platform::ChooseFile(r)) ECustomInfo->SetText(*f);
  } else if (type == 3) {
    ECustomInfo->SetText(BrowseForFolder(ECustomInfo->Text(), true));
  }
}

void OptionsDialog::ComponentSelected(int index) {
  // -1 means no item is selected.
  if (index < 0) return;
  const size_t i = static_cast<size_t>(index);
  std::wstring d = ExpandVariables(PickLanguageText(ComponentField(i, 1)));
  const int64_t size = ComponentSize(i);
  // A description with a size reads "Docs (12 MB)"; without a description only the size text is
  // shown.
  if (size != 0) d = d.empty() ? SizeText(size) : d + L" (" + SizeText(size) + L")";
  LCDesc->SetText(d);
}

void OptionsDialog::ComponentChecked(int index) {
  auto& items = State().Options.CheckListBox1;
  // The list's tick is copied into the state at once; an index outside the state list is ignored.
  if (index >= 0 && static_cast<size_t>(index) < items.size())
    items[static_cast<size_t>(index)].checked = CheckListBox1->Items()[static_cast<size_t>(index)].checked;
  // With CalcCompoSize the required-space line follows every tick.
  if (SetupBool(L"CalcCompoSize")) {
    texts_.required = RequiredText(ComponentsSize());
    Label2->SetText(texts_.required);
  }
}

void OptionsDialog::ComboChanged() {
  auto& s = State();
  // The choice changes the folder only with ComboBoxUpdateInstallDir; without it, the choice is
  // stored only by OK.
  if (!SetupBool(L"ComboBoxUpdateInstallDir")) return;
  s.ComboBoxIndex = ComboBox1->ItemIndex();
  // The choice is stored before InstallDir and MainExe are read again below.
  if (s.ComboBoxIndex != -1) s.ComboBox = ComboBox1->Items()[static_cast<size_t>(s.ComboBoxIndex)];
  // In update mode the folder and main program stay as they are.
  if (s.UpdateMode) return;
  std::wstring dir = Trim(Picked(L"InstallDir"));
  // A non-empty /D value from the command line takes precedence over the configured folder.
  const int d = FindParam(L"/D");
  if (d != 0) {
    const auto& args = CommandLineArgs();
    if (static_cast<size_t>(d) < args.size() && !args[static_cast<size_t>(d)].empty())
      dir = Trim(ExpandVariables(PickLanguageText(args[static_cast<size_t>(d)])));
  }
  EInstallDir->SetText(dir);
  s.MainExe = Trim(Picked(L"MainExe"));
}

// Returns true only when the options are accepted and the dialog ends. Every refusal focuses the
// field at fault where there is one and leaves the dialog open. In silent runs the message is
// skipped but the refusal still happens.
bool OptionsDialog::ButtonOKClick() {
  // Enter in the folder field while OK's commands run.
  if (commandsRunning_) return false;
  auto& s = State();
  auto& o = s.Options;
  const std::wstring mainCaption = MainForm().Caption();
  // Stored before any check, so it holds even when OK is refused.
  s.CheckBoxValue = CheckAddTask->IsChecked();

  std::wstring dir = TrimFolder(EInstallDir->Text());
  EInstallDir->SetText(dir);
  // After trimming, fewer than two characters cannot name a folder; "C:" passes and is completed
  // to "C:\" below.
  if (dir.size() < 2) {
    if (!s.Silent)
      MessageOnMain(ExpandVariables(LangText(L"DestinationFolder", 1)), platform::MsgIcon::Warning,
                    platform::MsgButtons::Ok, 1, mainCaption);
    EInstallDir->Focus();
    return false;
  }
  // Relative folders are resolved against the folder of the running setup program.
  dir = CompleteInstallFolder(dir, FolderPart(platform::ModulePath()));
  EInstallDir->SetText(dir);
  // With IfInstalled 3 outside upgrade mode, an existing folder needs confirmation unless its path
  // contains the expanded <AppVersion>. Answering No restores the folder from State.
  if (!SetupBool(L"UpgradeMode") && SetupInt(L"IfInstalled", 0) == 3 && platform::DirectoryExists(ExtendedPath(dir)) &&
      !Contains(dir, ExpandVariables(L"<AppVersion>"))) {
    const std::wstring question = L"Are you sure you want to install \"" + s.AppNameVersion + L"\" in folder:\r\n" + dir;
    if (!s.Silent && MessageOnMain(question, platform::MsgIcon::Warning, platform::MsgButtons::YesNo, 1, mainCaption) ==
                         platform::MsgResult::No) {
      EInstallDir->SetText(s.InstallDir);
      return false;
    }
  }
  s.InstallDir = dir;
  if (!s.UpdateMode) s.MainExe = Picked(L"MainExe");

  // Not done after a relaunch. Picking all users without admin rights requests elevation and shows
  // the shield on Install; going back to the current user undoes this only when elevation had been
  // requested.
  if (RadioGroup1->IsVisible() && !s.Relaunched) {
    const int item = RadioGroup1->ItemIndex();
    if (item == 1 && !s.AllUsers && !s.IsAdmin && !s.NeedsElevation) {
      s.NeedsElevation = true;
      s.AllUsers = true;
      MainForm().SetInstallShield(true);
    } else if (item == 0 && s.AllUsers && s.NeedsElevation) {
      s.NeedsElevation = false;
      s.AllUsers = false;
      MainForm().SetInstallShield(false);
    }
  }

  if (GroupBox3->IsVisible()) {
    // An enabled list with no selection is refused, and the message shown is the group's caption.
    if (ComboBox1->IsEnabled() && ComboBox1->ItemIndex() == -1) {
      if (!s.Silent)
        MessageOnMain(GroupBox3->Text(), platform::MsgIcon::Information, platform::MsgButtons::Ok, 1, mainCaption);
      ComboBox1->Focus();
      return false;
    }
    s.ComboBoxIndex = ComboBox1->ItemIndex();
    if (s.ComboBoxIndex != -1) s.ComboBox = ComboBox1->Items()[static_cast<size_t>(s.ComboBoxIndex)];
  }

  // With CompoMustSelect, at least one component must be ticked.
  if (GroupBox4->IsVisible() && SetupBool(L"CompoMustSelect")) {
    bool any = false;
    for (const auto& item : CheckListBox1->Items()) any = any || item.checked;
    if (!any) {
      if (!s.Silent)
        MessageOnMain(ExpandVariables(LangText(L"Messages", 34, L"Please select at least one component.")),
                      platform::MsgIcon::Warning, platform::MsgButtons::Ok, 1, mainCaption);
      return false;
    }
  }

  if (GroupBox5->IsVisible()) {
    // Both texts are stored before validation, so they are kept even when OK is refused.
    s.QueryText = EUser->Text();
    s.QueryCustom = ECustomInfo->Text();
    const bool strict = Switch(L"-noallowifdisabledcustom");
    const std::wstring required = LangText(L"UserInformation", 7, L"Please fill in all the required fields.");
    // A required field that is disabled is checked only under the -noallowifdisabledcustom switch.
    if (EUser->IsVisible() && SetupBool(L"QueryTextReq") && Trim(EUser->Text()).empty() &&
        (EUser->IsEnabled() || strict)) {
      if (!s.Silent) MessageOnMain(required, platform::MsgIcon::Information, platform::MsgButtons::Ok, 1, s.AppNameVersion);
      EUser->Focus();
      return false;
    }
    if (ECustomInfo->IsVisible()) {
      const std::wstring text = Trim(ECustomInfo->Text());
      ECustomInfo->SetText(text);
      s.QueryCustom = text;
      if (SetupBool(L"QueryCustomReq") && (ECustomInfo->IsEnabled() || strict)) {
        const int type = SetupInt(L"QueryCustomType", 0);
        const bool mustExist = SetupBool(L"QueryCustomMustExists");
        std::wstring refusal;
        platform::MsgIcon icon = platform::MsgIcon::Warning;
        // Checked in order: empty (information icon), then type 1 not an integer, then with
        // QueryCustomMustExists a missing file for type 2 or a missing folder for type 3. The
        // first failure is the one reported.
        if (text.empty()) {
          refusal = required;
          icon = platform::MsgIcon::Information;
        } else if (type == 1 && !IsInteger(text)) {
          refusal = LangText(L"UserInformation", 8, L"Only numbers are allowed in this field.");
        } else if (mustExist && type == 2 && !platform::FileExists(ExtendedPath(text))) {
          refusal = LangText(L"UserInformation", 9, L"File does not exist.");
        } else if (mustExist && type == 3 && !platform::DirectoryExists(ExtendedPath(text))) {
          refusal = LangText(L"UserInformation", 10, L"Folder does not exist.");
        }
        if (!refusal.empty()) {
          if (!s.Silent) MessageOnMain(refusal, icon, platform::MsgButtons::Ok, 1, s.AppNameVersion);
          ECustomInfo->Focus();
          return false;
        }
      }
    }
  }

  // A download may run for minutes with the dialog live: OK waits meanwhile.
  commandsRunning_ = true;
  // While the commands run, commandsRunning_ stops Enter, Escape and the close box from acting,
  // and OK is greyed.
  ButtonOK->Enable(false);
  const CommandOutcome outcome = RunCommandStages({kAtUserInformationDialog, kAtFolderSelectDialog});
  commandsRunning_ = false;
  ButtonOK->Enable(true);
  // Halt closes the dialog as Halted; Stop keeps it open for another try.
  if (outcome == CommandOutcome::Halt) {
    form_.EndModal(static_cast<int>(Result::Halted));
    return false;
  }
  if (outcome == CommandOutcome::Stop) return false;
  if (GroupBox5->IsVisible()) s.UserInfoHidden = true;
  // The scope is stored again from the list as it stands when the dialog is accepted.
  o.RadioGroup1.checked = RadioGroup1->ItemIndex() == 1;
  form_.EndModal(static_cast<int>(Result::Accepted));
  return true;
}

}  // namespace ek
