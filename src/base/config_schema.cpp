/*
 * Describes the whole configuration vocabulary of the setup engine as constant tables and answers
 * lookups over them. The tables cover the keys of [Setup], [GUI] and [Install] sorted into topic
 * groups, the field layouts of the record sections, the engine switches, the meanings of variables
 * and the numbered language texts. A Section entry points either at its key groups or at one
 * RecordLayout. Each layout points at its Field list, and fields and keys point at Choice tables,
 * so a lookup walks from section to group or layout to entry. Variables() merges the names from
 * BuiltInVariables, StateTokenNames and TextFunctionNames with the meaning tables here into one
 * list, built on first use. NameDistance and NearestName turn a misspelled name into a suggestion
 * drawn from SectionNames, KeyNames or SwitchNames.
 */
#include "base/config_schema.h"

#include <algorithm>
#include <iterator>

#include "base/expansion.h"
#include "base/text.h"

namespace ek::schema {
namespace {

// ---- short forms for the tables ---------------------------------------------

constexpr Key Bool(std::wstring_view name, std::wstring_view def, std::wstring_view desc,
                   Origin origin = Origin::Author) {
  // Boolean keys fix Handling::Raw, so the table never marks them as language-picked or expanded.
  // They leave choices empty and put Match::Number in the match slot. Every shorthand here fills
  // Reader::Engine; only the origin can vary, and it defaults to Origin::Author.
  return Key{name, ValueType::Boolean, def, desc, {}, Match::Number, Handling::Raw, origin, Reader::Engine};
}
// Integer keys share Bool's layout and differ only in ValueType::Integer. Their default is still
// text ("0", "-1", "494"), because Key stores every default as a wide string view.
constexpr Key Int(std::wstring_view name, std::wstring_view def, std::wstring_view desc,
                  Origin origin = Origin::Author) {
  // Like Bool, an Int key is always Raw. An integer that needs language picking or expansion, such
  // as CustomComboDefItem, is declared through Val instead.
  return Key{name, ValueType::Integer, def, desc, {}, Match::Number, Handling::Raw, origin, Reader::Engine};
}
// This is the general form: the caller picks both the value type and the Handling. Text, paths,
// versions, URLs, sizes and colours are declared this way, as are the few integers that need a
// Handling other than Raw.
constexpr Key Val(ValueType type, std::wstring_view name, std::wstring_view def, Handling handling,
                  std::wstring_view desc, Origin origin = Origin::Author) {
  // Val also fills no choices, so any key that must offer a fixed list of tokens has to go through
  // Pick or through a full Key literal.
  return Key{name, type, def, desc, {}, Match::Number, handling, origin, Reader::Engine};
}
// Pick stores the span itself, not a copy of the choices. That holds only because every Choice
// array in this file is a namespace-scope constexpr object that lives for the whole program.
constexpr Key Pick(std::wstring_view name, std::wstring_view def, std::span<const Choice> choices,
                   std::wstring_view desc, Match match = Match::Number) {
  // Pick keys are always Raw and authored by the package. The match defaults to Match::Number,
  // which suits the digit-string tokens that most choice tables here use ("0", "1", ...).
  return Key{name, ValueType::Choice, def, desc, choices, match, Handling::Raw, Origin::Author, Reader::Engine};
}

// This table is shared by many record fields (shortcut RunAsAdmin, and the registry, INI,
// environment and Others Overwrite or Uninstall flags). Those fields use Match::IgnoreCase, so
// "Yes" and "No" in the sample records match YES and NO.
constexpr Choice kYesNo[] = {{L"YES", L"yes"}, {L"NO", L"no"}};

// ---- [Setup] ------------------------------------------------------------------

constexpr Key kProductKeys[] = {
    Val(ValueType::LanguageText, L"AppName", L"", Handling::Picked,
        L"Product name: <AppName>, the window title, the uninstall entry, the default program group."),
    Val(ValueType::Version, L"AppVersion", L"", Handling::PickedExpanded,
        L"Product version: <AppVersion>; compared with an installed version."),
    Val(ValueType::LanguageText, L"AppEdition", L"", Handling::PickedExpanded,
        L"Edition put between name and version in <AppNameVersion>; <AppEdition>."),
    Val(ValueType::LanguageText, L"AppDescription", L"", Handling::PickedExpanded,
        L"Description under the title of the main window (\"%n\" breaks a line); empty: the first line of "
        L"[Welcome] 1."),
    Val(ValueType::LanguageText, L"Publisher", L"", Handling::Picked,
        L"Publisher: <Publisher>, <CompanyName>, the publisher link, the uninstall entry."),
    Val(ValueType::Url, L"WebSite", L"", Handling::Picked,
        L"Product web address: <WebSite>; the publisher link opens it; URLInfoAbout of the uninstall entry."),
    Val(ValueType::Url, L"SupportLink", L"", Handling::Picked, L"Support address: <SupportLink>; HelpLink of the uninstall entry."),
    Val(ValueType::Text, L"Copyright", L"", Handling::Expanded,
        L"Notice line at the bottom of the main window (with ShowPublisher); its first <Year> becomes the year of BDID."),
    Val(ValueType::Guid, L"GUID", L"", Handling::PickedExpanded,
        L"Product identifier: names the uninstall registration and finds an installed version; <GUID>."),
    Val(ValueType::Date, L"BDID", L"", Handling::Raw, L"Build date as yyyymmdd: <BuildDate>, the year of the notice line."),
    Int(L"ProductIcon", L"0",
        L"Icon of the uninstall entry: 0 the main program when it exists, else <InstallDir>\\ProductIcon.ico; above 0 "
        L"ProductIcon.ico, else the main program."),
};

// The LangIDMethod tokens run from "0" to "3" in array order, so a token's digit equals its index.
// The key's default "0" selects the first entry.
constexpr Choice kLangIdMethods[] = {{L"0", L"user interface language of the user"},
                                     {L"1", L"system locale"},
                                     {L"2", L"user interface language of the system"},
                                     {L"3", L"user locale"}};

// The Language default is Raw, so it goes unpicked and unexpanded. Going by its own text, the
// default "English" names the file "Englishek.lng". AutoDetectLanguage compares against the id key
// of kLanguageFileKeys, and LangIDMethod chooses which system identifier takes part in that
// comparison.
constexpr Key kLanguageKeys[] = {
    Val(ValueType::Name, L"Language", L"English", Handling::Raw,
        L"Language chosen at start when no other rule applies; its file is <Language>ek.lng."),
    Bool(L"AutoDetectLanguage", L"0", L"Choose the language whose [Info] id equals the system's language identifier."),
    Pick(L"LangIDMethod", L"0", kLangIdMethods, L"Which language identifier of the system detection and <SystemLngID> use."),
    Bool(L"HideOtherLanguages", L"0", L"After a successful detection no language menu is offered and /LNG is ignored."),
};

// InstallLevel defaults to "1". Tokens "2" and "3" give the user the choice, and AltInstallDir in
// kFolderKeys supplies the folder shown for the other scope in those two modes.
constexpr Choice kInstallLevels[] = {{L"0", L"current user only"},
                                     {L"1", L"all users"},
                                     {L"2", L"the user chooses; all users preselected"},
                                     {L"3", L"the user chooses; current user preselected"}};
// Worked case for mode "0", following its text: an old folder "C:\\Apps\\Tool" and a chosen
// "D:\\Work" give "D:\\Work\\Tool". Mode "2" would give "D:" plus whatever the engine derives from
// it.
constexpr Choice kSelectFolderModes[] = {{L"0", L"the chosen folder plus the last name of the old folder"},
                                         {L"1", L"the chosen folder"},
                                         {L"2", L"the drive of the chosen folder"},
                                         {L"3", L"the folder cannot be changed"}};
// The two restricted modes pair with the texts [Messages] 2 and 29 in kTexts. Token "1" with a
// 32-bit system uses message 2, and token "2" with a 64-bit system uses message 29.
constexpr Choice kSystemTypes[] = {{L"0", L"any Windows"}, {L"1", L"64-bit Windows only"}, {L"2", L"32-bit Windows only"}};

// InstallDir, AltInstallDir, MainExe and ProgramGroup are PickedExpanded, so they may hold
// variables such as <ComboBox>. ComboBoxUpdateInstallDir relies on this when it works them out
// again. ProgramGroup example: "My Tool" has no ":\\" and goes below the programs menu, while
// "D:\\Groups\\Tool" is taken as a full path.
constexpr Key kFolderKeys[] = {
    Val(ValueType::Path, L"InstallDir", L"", Handling::PickedExpanded, L"Default installation folder; /D replaces it."),
    Val(ValueType::Path, L"AltInstallDir", L"", Handling::PickedExpanded,
        L"Folder the options dialog shows when the user picks the other install scope (InstallLevel 2 or 3)."),
    Val(ValueType::Path, L"MainExe", L"", Handling::PickedExpanded,
        L"The product's main program: <MainExe>, the launch button, the running-program check."),
    Val(ValueType::Path, L"ProgramGroup", L"", Handling::PickedExpanded,
        L"Start-menu group; a name without \":\\\" goes below the (common) programs menu; empty: the product name."),
    Pick(L"InstallLevel", L"1", kInstallLevels, L"Install scope."),
    Pick(L"SelectFolderMode", L"0", kSelectFolderModes, L"What the folder browser of the options dialog makes of a choice."),
    Pick(L"SystemType", L"0", kSystemTypes, L"Windows bitness the product needs ([Messages] 2 and 29)."),
};

// One key per product name that the platform gives Windows.
constexpr Key kWindowsKeys[] = {
    Bool(L"Windows 2000", L"0", L"The product may be installed on Windows 2000."),
    Bool(L"Windows XP", L"0", L"The product may be installed on Windows XP."),
    Bool(L"Windows Server 2003", L"0", L"The product may be installed on Windows Server 2003."),
    Bool(L"Windows Server 2003 R2", L"0", L"The product may be installed on Windows Server 2003 R2."),
    Bool(L"Windows Vista", L"0", L"The product may be installed on Windows Vista."),
    Bool(L"Windows Server 2008", L"0", L"The product may be installed on Windows Server 2008."),
    Bool(L"Windows 7", L"0", L"The product may be installed on Windows 7."),
    Bool(L"Windows Server 2008 R2", L"0", L"The product may be installed on Windows Server 2008 R2."),
    Bool(L"Windows 8", L"0", L"The product may be installed on Windows 8."),
    Bool(L"Windows Server 2012", L"0", L"The product may be installed on Windows Server 2012."),
    Bool(L"Windows 8.1", L"0", L"The product may be installed on Windows 8.1."),
    Bool(L"Windows Server 2012 R2", L"0", L"The product may be installed on Windows Server 2012 R2."),
    Bool(L"Windows 10", L"0", L"The product may be installed on Windows 10 (client builds below 22000)."),
    Bool(L"Windows 11", L"0", L"The product may be installed on Windows 11 (client builds from 22000)."),
    Bool(L"Windows Server 2016", L"0", L"The product may be installed on Windows Server 2016."),
    Bool(L"Windows Server 2019", L"0", L"The product may be installed on Windows Server 2019."),
    Bool(L"Windows Server 2022", L"0", L"The product may be installed on Windows Server 2022 and later servers."),
    Bool(L"Windows", L"0", L"The product may be installed on a Windows version the engine has no name for."),
};

// The five IfInstalled modes run "0" to "4". Mode "4" asks through [Messages] 35, whose three
// buttons map to uninstall first, overwrite, or install beside. In a silent run the -silentaskun
// switch changes how mode 4 is taken.
constexpr Choice kIfInstalledModes[] = {{L"0", L"uninstall the installed version first, after asking ([Messages] 11)"},
                                        {L"1", L"uninstall it first, silently"},
                                        {L"2", L"install over it (update mode)"},
                                        {L"3", L"keep it and install beside it, the version appended to folder and group"},
                                        {L"4", L"ask the user ([Messages] 35)"}};

// These keys decide what to do when the GUID finds an installed copy. CheckMinVer and CheckMaxVer
// are Raw Version strings with empty defaults, so neither is expanded. According to its text,
// UpgradeMode without an installed version ends with exit code 12.
constexpr Key kExistingKeys[] = {
    Pick(L"IfInstalled", L"0", kIfInstalledModes, L"What happens when the product (GUID) is already installed."),
    Bool(L"UpgradeMode", L"0",
         L"The package is an update: it needs an installed version (else exit code 12) and never uninstalls it."),
    Bool(L"CheckVersions", L"0", L"With UpgradeMode: the installed version must lie within CheckMinVer and CheckMaxVer."),
    Val(ValueType::Version, L"CheckMinVer", L"", Handling::Raw, L"Oldest installed version an update accepts."),
    Val(ValueType::Version, L"CheckMaxVer", L"", Handling::Raw, L"Newest installed version an update accepts."),
    Bool(L"CheckNoUpdate", L"0",
         L"With UpgradeMode: the installed product's name, version and texts stay in the uninstall entry and the "
         L"information file."),
};

// The custom field type links to the language texts: type "1" rejects non-numbers with
// [UserInformation] 8. Types "2" and "3", together with QueryCustomMustExists, report
// [UserInformation] 9 or 10.
constexpr Choice kQueryCustomTypes[] = {{L"0", L"any text"},
                                        {L"1", L"a number"},
                                        {L"2", L"a file, with a browse button"},
                                        {L"3", L"a folder, with a browse button"}};

// The name field and the custom field each come as a set of Bool keys plus a label (Req, Dis,
// Hide). Example: CustomComboBoxItems "Basic##Full" yields items 0 and 1, and CustomComboDefItem
// "-1" preselects neither. LaunchOnStatup keeps its spelling; FindKey compares names with
// EqualsNoCase, so a file writing LaunchOnStartup does not reach this entry.
constexpr Key kOptionsKeys[] = {
    Bool(L"DialogUserInfo", L"0", L"Show the user-information group (a silent run then needs /SUI)."),
    Bool(L"QueryText", L"0", L"Offer the name field: <QueryText>."),
    Val(ValueType::LanguageText, L"QueryTextName", L"", Handling::PickedExpanded, L"Label of the name field."),
    Bool(L"QueryTextReq", L"0", L"The name field must be filled in (its label gets \"*\")."),
    Bool(L"QueryTextDis", L"0", L"The name field cannot be changed."),
    Bool(L"QueryTextHide", L"0", L"No name field in update mode."),
    Bool(L"QueryCustom", L"0", L"Offer the custom field: <QueryCustom>."),
    Val(ValueType::LanguageText, L"QueryCustomName", L"", Handling::PickedExpanded, L"Label of the custom field."),
    Bool(L"QueryCustomReq", L"0", L"The custom field must be filled in (its label gets \"*\")."),
    Bool(L"QueryCustomDis", L"0", L"The custom field cannot be changed."),
    Bool(L"QueryCustomHide", L"0", L"No custom field in update mode."),
    Pick(L"QueryCustomType", L"0", kQueryCustomTypes, L"What the custom field holds."),
    Bool(L"QueryCustomMustExists", L"0", L"The file or folder of a required custom field (types 2 and 3) must exist."),
    Bool(L"InfoCustomBox", L"0", L"Show the custom check box: <CheckBox>."),
    Val(ValueType::LanguageText, L"InfoCustomBoxName", L"", Handling::PickedExpanded, L"Caption of the custom check box."),
    Bool(L"InfoCustomBoxReq", L"0", L"The custom check box starts checked."),
    Bool(L"InfoCustomBoxEnabled", L"1", L"The user may change the custom check box."),
    Bool(L"CustomComboBox", L"0", L"Show the custom drop-down list: <ComboBox>, <ComboBoxIndex>."),
    Val(ValueType::LanguageText, L"CustomComboBoxName", L"", Handling::PickedExpanded,
        L"Caption of the drop-down list; also the message when nothing is chosen."),
    Val(ValueType::List, L"CustomComboBoxItems", L"", Handling::PickedExpanded,
        L"Items of the drop-down list separated by \"##\"; each item is language-picked and expanded."),
    Val(ValueType::Integer, L"CustomComboDefItem", L"-1", Handling::PickedExpanded,
        L"Item chosen at first, counted from 0; -1 none."),
    Bool(L"ComboBoxDisableOnUpgrade", L"0", L"The drop-down list cannot be changed in update mode."),
    Bool(L"ComboBoxUpdateInstallDir", L"0",
         L"A new choice in the drop-down list works out InstallDir and MainExe again (they may use <ComboBox>)."),
    Bool(L"CustomComponents", L"0", L"Show the component list ([Components]); <COMPONENTn>."),
    Val(ValueType::LanguageText, L"CustomComponentsText", L"", Handling::PickedExpanded, L"Caption of the component list."),
    Val(ValueType::LanguageText, L"CustomComponentsDesc", L"", Handling::PickedExpanded,
        L"Text under the component list until a component is selected."),
    Bool(L"CalcCompoSize", L"0", L"The required space follows the checked components."),
    Bool(L"CompoMustSelect", L"0", L"At least one component must be checked ([Messages] 34)."),
    Bool(L"LaunchOnStatup", L"0", L"Offer the task of starting the main program with Windows (the key is spelled so)."),
};

constexpr Key kWindowKeys[] = {
    Bool(L"CustomTemplate", L"0", L"Apply the look keys of [GUI] (those marked \"with CustomTemplate\")."),
    Bool(L"ShowPublisher", L"0", L"Show the notice line (Copyright) and the publisher link."),
    Bool(L"DialogLicense", L"0", L"Show the license line and link ([License])."),
};

// SetupParameters is Raw, and its text gives the switches of kSwitches (for example "-nosublng
// -hidelng"). UninstallFile's default "Uninstall.exe" implies an information file named
// "Uninstall.ini". Uninstall is the only key here whose text says the builder may write it.
constexpr Key kRunKeys[] = {
    Bool(L"SilentInstall", L"0", L"Always install silently, as with /S."),
    Val(ValueType::List, L"SetupParameters", L"", Handling::Raw,
        L"The engine switches (see Engine switches), e.g. \"-nosublng -hidelng\"; each is found anywhere in the "
        L"text, letters ignoring case."),
    Bool(L"Uninstall", L"0",
         L"Install actions record themselves for the uninstaller; the builder writes 1 when it adds one and the key "
         L"is missing."),
    Val(ValueType::Text, L"UninstallFile", L"Uninstall.exe", Handling::Raw,
        L"File name of the uninstaller in the installation folder; its information file has the same name with .ini."),
    Bool(L"ShowAddRemove", L"0", L"Register the product in the Windows list of installed programs (needs Uninstall)."),
    Bool(L"RegisterAppPath", L"0", L"Register the main program under App Paths."),
    Bool(L"Beep", L"0", L"A sound when the installation ends."),
    Bool(L"DataSens", L"0", L"The fields of [Commands], [Variables] and [Prerequisites] records are stored scrambled."),
};

// PackageType changes what DataFileName means: a file name beside the setup file for "1", or a web
// address for "2". With "0" the archive sits inside the setup file at the EngineSize offset.
constexpr Choice kPackageTypes[] = {
    {L"0", L"the payload is inside the setup file"},
    {L"1", L"an archive beside the setup file (DataFileName), unpacked with 7za.exe of the configuration"},
    {L"2", L"an archive fetched from the address DataFileName with Downloader.exe, then unpacked with 7za.exe"}};

// The offset, the archive size and the record counts have Origin::Builder. TotalSize, SourceSize
// and AddonSize have Origin::BuilderWhenMissing, so an author's value stands. With TotalFiles 10
// and SourceFiles 7, the last three [Files] records are add-on files. UninstallIndex "-1" means no
// record installs the uninstaller.
constexpr Key kPackageKeys[] = {
    Int(L"EngineSize", L"0", L"Offset of the data archive in the setup file.", Origin::Builder),
    Val(ValueType::Size, L"EKDataFileSize", L"0", Handling::Raw, L"Size of the data archive.", Origin::Builder),
    Int(L"TotalFiles", L"0", L"Number of [Files] records.", Origin::Builder),
    Int(L"SourceFiles", L"0", L"Records of the product's own files; the records after them are add-on files.",
        Origin::Builder),
    Int(L"UninstallIndex", L"-1", L"The [Files] record that installs the uninstaller; -1 none.", Origin::Builder),
    Val(ValueType::Size, L"TotalSize", L"0", Handling::Raw,
        L"Bytes the installation needs: the free-space check, EstimatedSize.",
        Origin::BuilderWhenMissing),
    Val(ValueType::Size, L"SourceSize", L"0", Handling::Raw,
        L"Bytes of the product's own files ($SOURCEDIR components).",
        Origin::BuilderWhenMissing),
    Val(ValueType::Size, L"AddonSize", L"0", Handling::Raw,
        L"Bytes of the add-on files ($ADDONFILES components).", Origin::BuilderWhenMissing),
    Pick(L"PackageType", L"0", kPackageTypes, L"Where the payload comes from."),
    Val(ValueType::Path, L"DataFileName", L"", Handling::Picked,
        L"The external archive: a file name beside the setup file (PackageType 1) or an address (PackageType 2)."),
    Val(ValueType::Text, L"DataExtractParam", L"", Handling::Expanded,
        L"Parameters of 7za.exe after the archive; empty: -o\"<InstallDir>\" -aoa; a leading \"s\" hides its window."),
};

// The tokens run "0" to "11" in ascending release order, so a larger token names a newer runtime.
// The paired Pick key defaults to "0", the oldest entry.
constexpr Choice kDotNetVersions[] = {{L"0", L".NET Framework 4.6"},   {L"1", L".NET Framework 4.6.1"},
                                      {L"2", L".NET Framework 4.6.2"}, {L"3", L".NET Framework 4.7"},
                                      {L"4", L".NET Framework 4.7.1"}, {L"5", L".NET Framework 4.7.2"},
                                      {L"6", L".NET Framework 4.8"},   {L"7", L".NET 5.0"},
                                      {L"8", L".NET 6.0"},             {L"9", L".NET 7.0"},
                                      {L"10", L".NET 8.0"},            {L"11", L".NET 9.0"}};
// The second runtime table has four tokens, "0" to "3", also in ascending order.
constexpr Choice kSqlCompactVersions[] = {{L"0", L"3.5"}, {L"1", L"3.5 SP1"}, {L"2", L"3.5 SP2"}, {L"3", L"4.0"}};
// The third runtime table has nineteen tokens, "0" to "18". Service packs take their own tokens
// between the major releases, so "3" comes between "2" and "4", not after "18".
constexpr Choice kSqlExpressVersions[] = {
    {L"0", L"2005"},     {L"1", L"2005 SP1"},     {L"2", L"2005 SP2"},     {L"3", L"2005 SP3"},  {L"4", L"2005 SP4"},
    {L"5", L"2008"},     {L"6", L"2008 SP1"},     {L"7", L"2008 SP2"},     {L"8", L"2008 SP3"},  {L"9", L"2008 R2"},
    {L"10", L"2008 R2 SP1"}, {L"11", L"2008 R2 SP2"}, {L"12", L"2012"}, {L"13", L"2012 SP1"}, {L"14", L"2014"},
    {L"15", L"2016"},    {L"16", L"2017"},        {L"17", L"2019"},        {L"18", L"2022"}};
// The fourth runtime table has seven tokens, "0" to "6", one per release year in ascending order.
constexpr Choice kVcRuntimeVersions[] = {{L"0", L"2010"}, {L"1", L"2012"}, {L"2", L"2013"}, {L"3", L"2015"},
                                         {L"4", L"2017"}, {L"5", L"2019"}, {L"6", L"2022"}};

// One description text is shared by all five Link keys of kCheckKeys, so editing it changes the
// help for every runtime at once. Example: "MSGR(Please install it)" shows the text and lets Retry
// run the check again.
constexpr std::wstring_view kRemedy =
    L"installer path or command line, web address, or MSG(text), MSGR(text) (Retry checks again) or MSGC(text) "
    L"(OK checks again); empty: only the message";

// Each runtime check comes as a triple: a Bool that requires it, a minimum version (a Pick over a
// table above, or a Raw Version string such as "5.0" or "8"), and a CommandLine remedy using
// kRemedy. CloseApp and CloseApp2 mirror each other. AllowInstallIfPrereqFailed turns both kinds
// of failure into warnings.
constexpr Key kCheckKeys[] = {
    Bool(L"Internet", L"0", L"An Internet connection is required ([Messages] 5)."),
    Bool(L"CloseApp", L"0",
         L"The program CloseAppFile must not run: the user is asked to close it ([Messages] 6), a silent run ends it."),
    Val(ValueType::Path, L"CloseAppFile", L"", Handling::PickedExpanded, L"File name of the program of CloseApp."),
    Val(ValueType::LanguageText, L"CloseAppText", L"", Handling::PickedExpanded,
        L"Its name in the message; empty: the file name."),
    Bool(L"CloseApp2", L"0", L"A second program that must not run; Cancel always ends setup."),
    Val(ValueType::Path, L"CloseAppFile2", L"", Handling::PickedExpanded, L"File name of the program of CloseApp2."),
    Val(ValueType::LanguageText, L"CloseAppText2", L"", Handling::PickedExpanded,
        L"Its name in the message; empty: the file name."),
    Bool(L"AllowInstallIfPrereqFailed", L"0",
         L"A missing runtime, or a program of CloseApp the user does not close, only warns: setup goes on."),
    Bool(L"dotNET", L"0", L"A .NET runtime is required."),
    Pick(L"dotNETVersion", L"0", kDotNetVersions, L"The oldest .NET that will do."),
    Val(ValueType::CommandLine, L"LinkDN", L"", Handling::PickedExpanded, kRemedy),
    Bool(L"AR", L"0", L"Acrobat Reader is required."),
    Val(ValueType::Version, L"ARVersion", L"5.0", Handling::Raw, L"The oldest major version of Reader (or a name such as DC 2021)."),
    Val(ValueType::CommandLine, L"LinkAR", L"", Handling::PickedExpanded, kRemedy),
    Bool(L"Java", L"0", L"A Java runtime is required."),
    Val(ValueType::Version, L"JavaVersion", L"8", Handling::Raw, L"The oldest major version of Java."),
    Val(ValueType::CommandLine, L"LinkJR", L"", Handling::PickedExpanded, kRemedy),
    Bool(L"SQL", L"0", L"SQL Server Compact is required."),
    Pick(L"SQLVersion", L"0", kSqlCompactVersions, L"The oldest SQL Server Compact that will do."),
    Val(ValueType::CommandLine, L"LinkSQL", L"", Handling::PickedExpanded, kRemedy),
    Bool(L"SQLE", L"0", L"SQL Server Express is required."),
    Pick(L"SQLEVersion", L"0", kSqlExpressVersions, L"The oldest SQL Server Express that will do."),
    Val(ValueType::CommandLine, L"LinkSQLE", L"", Handling::PickedExpanded, kRemedy),
    Bool(L"VisualCpp", L"0", L"A Visual C++ runtime is required."),
    Pick(L"VisualCppVersion", L"0", kVcRuntimeVersions, L"The oldest Visual C++ runtime that will do."),
    Val(ValueType::CommandLine, L"LinkVisualCpp", L"", Handling::PickedExpanded, kRemedy),
};

// LaunchFileName falls back to MainExe when empty. CustomActionName is Picked but not expanded,
// while CustomActionCommand is PickedExpanded, so only the command may use variables.
constexpr Key kCompletionKeys[] = {
    Bool(L"LaunchFile", L"0", L"The completion button launches the product ([SetupComplete] 4)."),
    Val(ValueType::CommandLine, L"LaunchFileName", L"", Handling::PickedExpanded, L"What the launch starts; empty: MainExe."),
    Bool(L"LaunchFileAdmin", L"0", L"Launch it elevated."),
    Bool(L"CustomAction", L"0", L"At the end ask \"[Messages] 30 CustomActionName\" and, on Yes, run CustomActionCommand."),
    Val(ValueType::LanguageText, L"CustomActionName", L"", Handling::Picked, L"What the question offers."),
    Val(ValueType::CommandLine, L"CustomActionCommand", L"", Handling::PickedExpanded, L"What it runs."),
    Bool(L"CustomActionAdmin", L"0", L"Run it elevated."),
    Bool(L"FinishCurrentDir", L"0",
         L"These programs start in their own folder (or the installation folder) as the current folder."),
    Bool(L"RestartComputer", L"0", L"Ask to restart Windows at the end ([SetupComplete] 6 and 7)."),
};

// Unlike the installer's CloseAppText, UninstallCloseAppText is plain Text that is Expanded, not
// LanguageText. It therefore gets no per-language selection. UninstallSettings needs
// UninstallSettingsCommand to act.
constexpr Key kUninstallerKeys[] = {
    Bool(L"SilentUninstall", L"0", L"The uninstaller runs without questions."),
    Bool(L"UninstallFull", L"0", L"The uninstaller removes the whole installation folder (never a system folder)."),
    Bool(L"UninstallRestart", L"0", L"The uninstaller asks to restart Windows."),
    Bool(L"UninstallSettings", L"0", L"The uninstaller offers to remove personal settings with UninstallSettingsCommand."),
    Val(ValueType::CommandLine, L"UninstallSettingsCommand", L"", Handling::Expanded, L"The command that removes them."),
    Bool(L"VisitUninstallPage", L"0", L"After uninstalling, UninstallURL is opened."),
    Val(ValueType::Url, L"UninstallURL", L"", Handling::PickedExpanded, L"The page opened after uninstalling."),
    Bool(L"CloseMainExe", L"0", L"The uninstaller asks to close the main program first."),
    Bool(L"UninstallCloseApp", L"0", L"The uninstaller asks to close UninstallCloseAppFile first."),
    Val(ValueType::Path, L"UninstallCloseAppFile", L"", Handling::Expanded, L"That program."),
    Val(ValueType::Text, L"UninstallCloseAppText", L"", Handling::Expanded, L"Its name in the question."),
    Bool(L"UninstallForceCloseApp", L"0", L"The uninstaller ends that program instead of asking."),
};

// Updater is the master key, and the keys whose texts say "copied for the updater" are only handed
// on. UpdateFrequency "-1" is the default; its text gives 0 as a check at every Windows start.
constexpr Key kUpdaterKeys[] = {
    Bool(L"Updater", L"0",
         L"The product comes with the updater (Updater.exe): the information file carries its keys and texts."),
    Bool(L"CheckUpdateBefore", L"0", L"Updater.exe and Updater.ini of the configuration run before installing."),
    Bool(L"CheckUpdateOnLaunch", L"0", L"Shortcuts to the main program start the updater, which starts the program."),
    Bool(L"AutoCheckUpdate", L"0", L"The updater checks by itself (UpdateFrequency)."),
    Int(L"UpdateFrequency", L"-1", L"Days between the updater's checks; 0 at every Windows start."),
    Bool(L"AutoSilentUpdate", L"0", L"Automatic checks update silently."),
    Val(ValueType::Url, L"UpdateURL", L"", Handling::Expanded, L"Where the updater finds the newest version."),
    Int(L"GetVerFrom", L"0", L"How the updater finds the installed version."),
    Bool(L"TreviskUpdater", L"0", L"The updater's further keys (below) are written for it."),
    Bool(L"CheckUpdaterTitle", L"0", L"Copied for the updater (with TreviskUpdater)."),
    Bool(L"AllowChangeUpdate", L"0", L"The user may change the updater's settings (with TreviskUpdater)."),
    Int(L"UpdateMethod", L"0", L"Copied for the updater (with TreviskUpdater)."),
    Bool(L"CheckUseDownloader", L"0", L"The updater downloads with Downloader.exe (with TreviskUpdater)."),
    Bool(L"CheckSmartNotification", L"0", L"Copied for the updater (with TreviskUpdater)."),
    Int(L"UpdateSmartMethod", L"0", L"Copied for the updater with CheckSmartNotification."),
    Val(ValueType::Text, L"CheckUpdaterParam", L"", Handling::Expanded, L"Copied for the updater (with TreviskUpdater)."),
    Val(ValueType::Text, L"UpdaterParameters", L"", Handling::Expanded, L"Parameters of the updater (with TreviskUpdater)."),
};

// The group order is the search order of FindKey and the output order of KeyNames. If two groups
// ever shared a key name, only the earlier one would be found. Group titles are text for display
// only, and no lookup uses them.
constexpr KeyGroup kSetupGroups[] = {
    {L"Product", kProductKeys},
    {L"Language", kLanguageKeys},
    {L"Folders and scope", kFolderKeys},
    {L"Windows versions", kWindowsKeys},
    {L"An installed version", kExistingKeys},
    {L"Options dialog", kOptionsKeys},
    {L"Main window", kWindowKeys},
    {L"Run", kRunKeys},
    {L"Package", kPackageKeys},
    {L"System checks", kCheckKeys},
    {L"Completion", kCompletionKeys},
    {L"Uninstaller", kUninstallerKeys},
    {L"Updater", kUpdaterKeys},
};

// ---- [GUI] --------------------------------------------------------------------

constexpr Choice kTextStyles[] = {{L"Bold", L"bold"}, {L"Italic", L"italic"}, {L"Underline", L"underlined"},
                                  {L"Bold Italic", L"bold and italic"}};
// The only tokens are "0" and "2"; there is no "1". Under Match::Number any other value matches no
// entry.
constexpr Choice kThemes[] = {{L"0", L"the colours as configured"}, {L"2", L"the system's dark mode, when it is on"}};
// Mode "2" is the only mode whose placement reads the four Bool keys LogoAlignClient,
// LogoAutoSize, LogoStretch and LogoProportional from kGuiLogoKeys.
constexpr Choice kLogoModes[] = {{L"0", L"a background picture filling the window, aspect kept"},
                                 {L"1", L"its own size, centred above the title"},
                                 {L"2", L"placed by the LogoAlignClient, LogoAutoSize, LogoStretch and LogoProportional keys"}};

// These two keys are read whatever CustomTemplate is. FormBorderless states in its own text that
// it needs CustomTemplate.
constexpr Key kGuiAlwaysKeys[] = {
    Val(ValueType::Text, L"FontName", L"Verdana", Handling::Raw, L"Font of the window and its labels."),
    Bool(L"FormBorderless", L"0", L"A window without border (with CustomTemplate); the logo drags the window."),
};

// HeaderStyle and TextStyle are written as full Key literals so they can use Match::ExactCase with
// kTextStyles: "Bold Italic" matches, "bold italic" does not. Their handling, origin and reader
// come from the Key type's own defaults, not from a shorthand. FormWidth and FormHeight are at 96
// dpi, and the colours fall back as their texts state when not a number.
constexpr Key kGuiTemplateKeys[] = {
    Val(ValueType::ConfigFile, L"FontFile", L"", Handling::Raw, L"A font file of the configuration, registered for this run."),
    Int(L"FormWidth", L"494", L"Client width in pixels at 96 dpi."),
    Int(L"FormHeight", L"375", L"Client height; 375 keeps the designed 376."),
    Val(ValueType::Colour, L"FormColor", L"", Handling::Raw, L"Window colour; not a number: white."),
    Int(L"HeaderSize", L"18", L"Title font size in points."),
    Val(ValueType::Colour, L"HeaderColor", L"", Handling::Raw, L"Title colour; not a number: grey."),
    Int(L"HeaderOffset", L"0", L"The title moves down by this many pixels (up when negative)."),
    Key{L"HeaderStyle", ValueType::Choice, L"", L"Title font style.", kTextStyles, Match::ExactCase},
    Int(L"HeaderWidth", L"90", L"Title width in percent of the client width."),
    Int(L"TextSize", L"9", L"Description font size in points."),
    Val(ValueType::Colour, L"TextColor", L"", Handling::Raw, L"Description colour; not a number: grey."),
    Int(L"TextOffset", L"0", L"The description moves down by this many pixels."),
    Key{L"TextStyle", ValueType::Choice, L"", L"Description font style.", kTextStyles, Match::ExactCase},
    Int(L"TextWidth", L"80", L"Description width in percent of the client width."),
    Pick(L"Theme", L"0", kThemes, L"Colour theme."),
    Int(L"ButtonWidth", L"180", L"Width of the Install button."),
    Int(L"ButtonFontSize", L"12", L"Font size of the Install button."),
    Int(L"ButtonOffset", L"0", L"The Install button moves down by this many pixels."),
    Val(ValueType::Colour, L"LicenseColor", L"", Handling::Raw, L"Colour of the license line and the notice line; grey when empty."),
    Val(ValueType::Colour, L"LinkColor", L"", Handling::Raw, L"Colour of the links; $FF8000 when empty."),
    Val(ValueType::Integer, L"LicenseFontSize", L"", Handling::Raw, L"Font size of the bottom lines and the Options link; 8 when empty."),
};

// LogoIconSize example from its text: 128 is taken as 256 on a 192 dpi screen, twice the size at
// twice the scale. The -logonoscale switch keeps 128. LogoMode chooses between the picture files
// named in its text.
constexpr Key kGuiLogoKeys[] = {
    Int(L"LogoIconSize", L"128", L"Pixel size at which eklogo.ico is taken (256 on screens of 192 dpi for 128)."),
    Pick(L"LogoMode", L"0", kLogoModes, L"Where the logo (eklogo.ico, eklogo.png or eklogo.bmp) goes."),
    Bool(L"LogoAlignClient", L"1", L"Logo mode 2: the logo fills the client area."),
    Bool(L"LogoAutoSize", L"0", L"Logo mode 2: the logo area takes the picture's size."),
    Bool(L"LogoStretch", L"0", L"Logo mode 2: the picture is stretched to the logo area."),
    Bool(L"LogoProportional", L"0", L"Logo mode 2: stretching keeps the aspect ratio."),
    Bool(L"LogoTransparent", L"0", L"The picture is drawn transparently."),
    Int(L"LogoOffset", L"0", L"The logo moves down by this many pixels."),
};

// The second group's title states the condition under which its keys apply. The first group
// applies always.
constexpr KeyGroup kGuiGroups[] = {
    {L"Always", kGuiAlwaysKeys},
    {L"With [Setup] CustomTemplate=1", kGuiTemplateKeys},
    {L"Logo", kGuiLogoKeys},
};

// ---- [Install]: the hand-off to the elevated copy -------------------------------

constexpr Key kInstallKeys[] = {
    Val(ValueType::Name, L"Language", L"English", Handling::Raw, L"The language chosen.", Origin::Engine),
    Int(L"Left", L"", L"Window position; the elevated copy writes its own back.", Origin::Engine),
    Int(L"Top", L"", L"Window position; the elevated copy writes its own back.", Origin::Engine),
    Val(ValueType::Name, L"User", L"", Handling::Raw, L"Profile folder name of the user who started setup.", Origin::Engine),
    Val(ValueType::Path, L"InstallDir", L"", Handling::Raw, L"The installation folder chosen.", Origin::Engine),
    Val(ValueType::Path, L"MainExe", L"", Handling::Raw, L"The main program.", Origin::Engine),
    Val(ValueType::Path, L"ProgramGroup", L"", Handling::Raw, L"The program group.", Origin::Engine),
    Bool(L"AllUsers", L"1", L"Installing for all users.", Origin::Engine),
    Bool(L"Update", L"0", L"Installing over an installed version.", Origin::Engine),
    Val(ValueType::Path, L"DataFile", L"", Handling::Raw, L"The external data archive.", Origin::Engine),
    Val(ValueType::Text, L"ExtraVar", L"", Handling::Raw, L"<ExtraVar>.", Origin::Engine),
    Bool(L"CheckDesktop", L"0", L"The desktop shortcut task.", Origin::Engine),
    Bool(L"CheckPrograms", L"0", L"The Start-menu shortcut task.", Origin::Engine),
    Bool(L"CheckStartup", L"0", L"The start-with-Windows task.", Origin::Engine),
    Bool(L"CheckAssociate", L"0", L"The file association task.", Origin::Engine),
    Bool(L"CheckAddTask", L"0", L"The custom check box.", Origin::Engine),
    Int(L"ComboBoxIndex", L"-1", L"The drop-down choice.", Origin::Engine),
    Val(ValueType::Text, L"ComboBox", L"", Handling::Raw, L"Its text.", Origin::Engine),
    Val(ValueType::Text, L"QueryText", L"", Handling::Raw, L"The name field.", Origin::Engine),
    Val(ValueType::Text, L"QueryCustom", L"", Handling::Raw, L"The custom field.", Origin::Engine),
};

// [Install] has a single group with an empty title, and all its keys have Origin::Engine. Left and
// Top are Int keys with empty defaults, unlike the "0" or "-1" of other integers here.
constexpr KeyGroup kInstallGroups[] = {{L"", kInstallKeys}};

// ---- record layouts ---------------------------------------------------------

constexpr Choice kOverwriteModes[] = {{L"0", L"ask the user (a silent run replaces)"},
                                      {L"1", L"replace"},
                                      {L"2", L"replace when newer (version resources, else the stored time)"},
                                      {L"3", L"keep the existing file"},
                                      {L"4", L"replace in place, without the backup copy (5 to 9 alike)"}};
// This is the second flag character of a [Files] record. "1" records the file for the uninstaller,
// and the Field names "not recorded" for the empty case.
constexpr Choice kFileUninstallFlags[] = {{L"0", L"not recorded"}, {L"1", L"recorded for the uninstaller"}};

// Overwrite and Uninstall are one character each out of the segment after "?". The Files layout
// therefore declares three fields even though "?" splits the record into two pieces. Only
// Destination carries a Handling (Expanded), so it is not language-picked.
constexpr Field kFilesFields[] = {
    {L"Destination", ValueType::Path, L"Where the entry of that number goes; a folder record ends with \"\\\".", {},
     Match::IgnoreCase, {}, {}, false, Handling::Expanded},
    {L"Overwrite", ValueType::Choice, L"First flag character: what happens to an existing file.", kOverwriteModes,
     Match::Number, L"replace"},
    {L"Uninstall", ValueType::Choice, L"Second flag character.", kFileUninstallFlags, Match::Number,
     L"not recorded"},
};
// Files uses the single-character separator "?", while the other record sections use "*?". Sample
// trace: "<InstallDir>\\bin\\tool.dll?11" gives destination "<InstallDir>\\bin\\tool.dll",
// Overwrite "1" (replace) and Uninstall "1" (recorded).
constexpr RecordLayout kFilesLayout{
    L"?", 3, 3,
    L"Destination, \"?\", then the two flag characters together; a record without \"?\" or with fewer than two flag "
    L"characters is skipped. Record i installs the data archive's entry named i.",
    kFilesFields, L"<InstallDir>\\bin\\tool.dll?11"};

// The Window field compares with Match::IgnoreCase, so "Normal" in the sample record matches
// NORMAL.
constexpr Choice kShortcutWindows[] = {{L"NORMAL", L"normal window"}, {L"MAXIMIZED", L"maximised"},
                                       {L"MINIMIZED", L"minimised, not activated"}};

// The ten entries line up with the 10, 10 counts of kShortcutsLayout. Folder, Name and Target have
// false in the boolean slot, and the seven after them have true. IconIndex is Picked only, since a
// number needs no expansion.
constexpr Field kShortcutFields[] = {
    {L"Folder", ValueType::Path,
     L"Folder of the shortcut, usually <ProgramGroup>, <Desktop>, <ProgramsMenu>, <StartMenu> or <StartUp>; per-user "
     L"and common folders are swapped to match the install scope.",
     {}, Match::IgnoreCase, {}, {}, false, Handling::PickedExpanded},
    {L"Name", ValueType::LanguageText, L"Shortcut name without \".lnk\".", {}, Match::IgnoreCase, {}, {}, false,
     Handling::PickedExpanded},
    {L"Target", ValueType::Path, L"What the shortcut starts.", {}, Match::IgnoreCase, {}, {}, false,
     Handling::PickedExpanded},
    {L"Description", ValueType::LanguageText, L"Comment of the shortcut.", {}, Match::IgnoreCase, {}, {}, true,
     Handling::PickedExpanded},
    {L"Arguments", ValueType::Text, L"Parameters of the target.", {}, Match::IgnoreCase, {}, {}, true,
     Handling::PickedExpanded},
    {L"WorkingFolder", ValueType::Path, L"Start folder.", {}, Match::IgnoreCase, {}, L"the target's folder, when it exists",
     true, Handling::PickedExpanded},
    {L"IconFile", ValueType::Path, L"File of the icon.", {}, Match::IgnoreCase, {}, L"the target's own icon", true,
     Handling::PickedExpanded},
    {L"IconIndex", ValueType::Integer, L"Index of the icon in the file.", {}, Match::IgnoreCase, {}, L"0", true,
     Handling::Picked},
    {L"Window", ValueType::Choice, L"How the target's window opens.", kShortcutWindows, Match::IgnoreCase,
     L"a normal window", L"NORMAL", true},
    {L"RunAsAdmin", ValueType::Choice, L"The target runs as administrator.", kYesNo, Match::IgnoreCase, L"no",
     L"NO", true},
};
// Sample trace over "*?": <ProgramGroup>, <AppName>, <MainExe>, "Start <AppName>", an empty
// Arguments, <InstallDir>, an empty IconFile, "0", "Normal", "No". That is exactly ten pieces, the
// count the layout demands.
constexpr RecordLayout kShortcutsLayout{
    L"*?", 10, 10, L"Exactly ten fields; any other record is ignored. Records for <ProgramGroup>, the programs or "
    L"start menu, or a desktop are skipped when the user unticks that task.",
    kShortcutFields, L"<ProgramGroup>*?<AppName>*?<MainExe>*?Start <AppName>*?*?<InstallDir>*?*?0*?Normal*?No"};

// Each short root is followed by its long form, and both appear as separate choices. The short
// form's meaning is the long name, and the long form's meaning describes the behaviour. With
// Match::RootOfPath the Key field is matched by the root before the first "\\": in
// "HKDE\\Software\\..." the root is HKDE, that is HKEY_DEFAULT.
constexpr Choice kRegistryRoots[] = {
    {L"HKCU", L"HKEY_CURRENT_USER"},
    {L"HKEY_CURRENT_USER", L"the current user"},
    {L"HKLM", L"HKEY_LOCAL_MACHINE"},
    {L"HKEY_LOCAL_MACHINE", L"the machine; the user's own keys when installing for oneself without rights"},
    {L"HKCR", L"HKEY_CLASSES_ROOT"},
    {L"HKEY_CLASSES_ROOT", L"classes; the user's Software\\Classes when installing for oneself without rights"},
    {L"HKU", L"HKEY_USERS"},
    {L"HKEY_USERS", L"all user profiles"},
    {L"HKDE", L"HKEY_DEFAULT"},
    {L"HKEY_DEFAULT", L"HKEY_LOCAL_MACHINE for all users, else HKEY_CURRENT_USER"},
};
// REG_DWORD example from its text: "$1F", "0x1F" and "31" are the same number. REG_BINARY wants
// byte pairs each followed by one separator, as in "0A,1B,FF".
constexpr Choice kRegistryTypes[] = {{L"REG_SZ", L"text"},
                                     {L"REG_EXPAND_SZ", L"text with %references%"},
                                     {L"REG_DWORD", L"a number: decimal, or hexadecimal after \"$\" or \"0x\""},
                                     {L"REG_BINARY", L"hexadecimal byte pairs, each followed by one separator: 0A,1B,FF"}};
// This view table is shared by [Registry] and [Variables]. An empty View means the native view for
// [Registry] but the 32-bit view for [Variables], as the two fields state.
constexpr Choice kRegistryViews[] = {{L"32-BIT", L"the 32-bit view"},
                                     {L"64-BIT", L"the 64-bit view"},
                                     {L"DEFAULT", L"the engine's native (64-bit) view"}};

// The fields are Key, ValueName, Type, Data, Overwrite, Uninstall and View: seven, matching
// kRegistryLayout. Key, ValueName and Data are Expanded. An empty ValueName targets the key's
// default value, and an empty Type writes nothing.
constexpr Field kRegistryFields[] = {
    {L"Key", ValueType::Path, L"Root, \"\\\", key path; the key and its parents are created.", kRegistryRoots,
     Match::RootOfPath, L"the record does nothing", {}, false, Handling::Expanded},
    {L"ValueName", ValueType::Text, L"Name of the value.", {}, Match::IgnoreCase, {}, L"the key's default value", true,
     Handling::Expanded},
    {L"Type", ValueType::Choice, L"Type of the value.", kRegistryTypes, Match::IgnoreCase, L"nothing is written"},
    {L"Data", ValueType::Text, L"The data, in the form of its type.", {}, Match::IgnoreCase, {}, {}, true,
     Handling::Expanded},
    {L"Overwrite", ValueType::Choice, L"Write the value even when it exists.", kYesNo, Match::IgnoreCase, L"no", L"NO",
     true},
    {L"Uninstall", ValueType::Choice, L"The uninstaller removes the value and the keys this record created.", kYesNo,
     Match::IgnoreCase, L"no", L"NO", true},
    {L"View", ValueType::Choice, L"Registry view.", kRegistryViews, Match::IgnoreCase, L"the native view", L"DEFAULT",
     true},
};
// Sample trace: Key "HKDE\\Software\\<Publisher>\\<AppName>", ValueName "Path", Type REG_SZ, Data
// "<InstallDir>", Overwrite Yes, Uninstall Yes, View "Default". "Default" matches DEFAULT because
// the View field ignores case.
constexpr RecordLayout kRegistryLayout{L"*?", 7, 7, L"Exactly seven fields; any other record is ignored.",
                                       kRegistryFields,
                                       L"HKDE\\Software\\<Publisher>\\<AppName>*?Path*?REG_SZ*?<InstallDir>*?Yes*?Yes*?Default"};

// File is PickedExpanded, while Section, Key and Value are only Expanded. The three YES/NO flags
// share kYesNo with IgnoreCase matching.
constexpr Field kIniFields[] = {
    {L"File", ValueType::Path, L"The INI file; created (with its folders) when missing.", {}, Match::IgnoreCase, {}, {},
     false, Handling::PickedExpanded},
    {L"Section", ValueType::Text, L"Section name.", {}, Match::IgnoreCase, {}, {}, false, Handling::Expanded},
    {L"Key", ValueType::Text, L"Key name.", {}, Match::IgnoreCase, {}, {}, false, Handling::Expanded},
    {L"Value", ValueType::Text, L"The value (on one line).", {}, Match::IgnoreCase, {}, {}, true, Handling::Expanded},
    {L"Overwrite", ValueType::Choice, L"Write even when the key exists.", kYesNo, Match::IgnoreCase, L"no", L"NO", true},
    {L"Uninstall", ValueType::Choice, L"The uninstaller removes the key (or the file this record created).", kYesNo,
     Match::IgnoreCase, L"no", L"NO", true},
    {L"ExistingOnly", ValueType::Choice, L"Only when the file exists already.", kYesNo, Match::IgnoreCase, L"no", L"NO",
     true},
};
// The layout text adds two rules: an empty section or key skips the record, and a failure skips
// the later records for the same file. Sample: write Data=<InstallDir>\\data under [Paths], do not
// overwrite, remove on uninstall, create the file when missing.
constexpr RecordLayout kIniLayout{L"*?", 7, 7,
                                  L"Exactly seven fields; any other record is ignored, as is one with an empty section or "
                                  L"key. After a failure the same file's later records are skipped.",
                                  kIniFields, L"<InstallDir>\\settings.ini*?Paths*?Data*?<InstallDir>\\data*?No*?Yes*?No"};

// Extension gives only three initializers, so every later member comes from the Field type's
// defaults. Its text says it is not expanded, unlike every other field here. IconIndex likewise
// carries no Handling.
constexpr Field kExtensionFields[] = {
    {L"Extension", ValueType::Name, L"The file extension, with or without its dot; not expanded."},
    {L"Program", ValueType::Path, L"The program that opens such files; without it nothing is registered.", {},
     Match::IgnoreCase, {}, {}, false, Handling::PickedExpanded},
    {L"Description", ValueType::LanguageText, L"Description of the file type.", {}, Match::IgnoreCase, {}, {}, true,
     Handling::PickedExpanded},
    {L"ProgId", ValueType::Name, L"Program identifier.", {}, Match::IgnoreCase, {}, L"the extension followed by \"file\"",
     true, Handling::PickedExpanded},
    {L"ContentType", ValueType::Text, L"MIME type (\"Content Type\").", {}, Match::IgnoreCase, {}, L"not written", true,
     Handling::PickedExpanded},
    {L"PerceivedType", ValueType::Text, L"Perceived type (text, image, audio ...).", {}, Match::IgnoreCase, {},
     L"not written", true, Handling::PickedExpanded},
    {L"IconFile", ValueType::Path, L"File of the icon.", {}, Match::IgnoreCase, {}, L"the program", true,
     Handling::PickedExpanded},
    {L"IconIndex", ValueType::Integer, L"Index of the icon.", {}, Match::IgnoreCase, {}, L"0", true},
};
// This is the one section in the KeyedRecords form: each line's key may have any name, and its
// value holds the eight fields. Sample: ".note" opened by "<InstallDir>\\notes.exe", described as
// "Note file", ProgId left to its default, ContentType "text/plain", PerceivedType "text", icon
// from the program, index 0.
constexpr RecordLayout kExtensionsLayout{
    L"*?", 8, 8,
    L"Exactly eight fields; any other record is ignored. The keys may have any names and are read in file order; "
    L"the associations are made only while the user keeps the association task ticked.",
    kExtensionFields, L".note*?<InstallDir>\\notes.exe*?Note file*?*?text/plain*?text*?*?0"};

// Worked case from the texts: PATH "C:\\A" with APPEND "C:\\B" becomes "C:\\A;C:\\B", and a second
// APPEND of "C:\\B" changes nothing. REMOVE refuses PATH.
constexpr Choice kEnvironmentActions[] = {{L"OVERWRITE", L"set the variable to the value"},
                                          {L"APPEND", L"add the value at the end of the \";\" list, once"},
                                          {L"PREPEND", L"put the value at the front of the \";\" list"},
                                          {L"REMOVE", L"delete the variable (never PATH)"}};
// DEFAULT follows the install scope: SYSTEM when installing for all users, else USER.
constexpr Choice kEnvironmentScopes[] = {{L"SYSTEM", L"the machine's variables"},
                                         {L"USER", L"the user's variables"},
                                         {L"DEFAULT", L"SYSTEM for all users, else USER"}};

// Name and Value are Expanded. An empty Action does nothing, and an empty Scope counts as a
// failure; both are choice fields without a default token.
constexpr Field kEnvironmentFields[] = {
    {L"Name", ValueType::Name, L"Name of the variable.", {}, Match::IgnoreCase, {}, {}, false, Handling::Expanded},
    {L"Value", ValueType::Text, L"The value, or the list part.", {}, Match::IgnoreCase, {}, {}, true, Handling::Expanded},
    {L"Action", ValueType::Choice, L"What to do.", kEnvironmentActions, Match::IgnoreCase, L"nothing happens"},
    {L"Uninstall", ValueType::Choice, L"The uninstaller undoes the change.", kYesNo, Match::IgnoreCase, L"no", L"NO",
     true},
    {L"Scope", ValueType::Choice, L"Whose variables.", kEnvironmentScopes, Match::IgnoreCase,
     L"reported as a failure"},
};
// Sample: append "<InstallDir>\\bin" to PATH once, undo it on uninstall, and pick the scope from
// the install level.
constexpr RecordLayout kEnvironmentsLayout{L"*?", 5, 5, L"Exactly five fields; any other record is ignored.",
                                           kEnvironmentFields, L"PATH*?<InstallDir>\\bin*?APPEND*?Yes*?DEFAULT"};

// The tokens contain "/", "." and spaces, as in "DLL/ACTIVEX" and ".NET ASSEMBLY". They are
// matched whole, ignoring case, so "dll" alone matches nothing. A SCREENSAVER is recorded for the
// uninstaller whatever the Uninstall field says.
constexpr Choice kOthersKinds[] = {{L"FONT", L"a font, added for good"},
                                   {L"DLL/ACTIVEX", L"a COM server, registered with regsvr32"},
                                   {L".NET ASSEMBLY", L"an assembly, registered for COM with RegAsm"},
                                   {L"TYPE LIBRARY", L"a type library"},
                                   {L"SCREENSAVER", L"a screen saver, installed and always recorded"}};

// A record whose file the file stage skipped is emptied, and so does nothing; the -regskippedfiles
// switch keeps such records.
constexpr Field kOthersFields[] = {
    {L"Kind", ValueType::Choice, L"What the file is.", kOthersKinds, Match::IgnoreCase, L"nothing happens"},
    {L"File", ValueType::Path, L"The installed file; a record of a file the file stage skipped is emptied.", {},
     Match::IgnoreCase, {}, {}, false, Handling::PickedExpanded},
    {L"Uninstall", ValueType::Choice, L"The uninstaller undoes the registration.", kYesNo, Match::IgnoreCase, L"no",
     L"NO", true},
};
// The sample adds the font "<FontsDir>\\Demo.ttf" and removes it on uninstall.
constexpr RecordLayout kOthersLayout{L"*?", 3, 3, L"Exactly three fields; any other record is ignored.", kOthersFields,
                                     L"FONT*?<FontsDir>\\Demo.ttf*?Yes"};

// The stages are eight tokens. The last three are only recorded at install time and run inside the
// uninstaller. A halt in AFTER INSTALLATION rolls the installation back, and an empty or unknown
// stage means the record never runs.
constexpr Choice kStages[] = {
    {L"BEFORE INSTALLATION", L"when the main window first shows, before the Install button can be pressed"},
    {L"AT USER INFORMATION DIALOG", L"when the user confirms the options dialog"},
    {L"AT FOLDER SELECT DIALOG", L"when the user confirms the options dialog, right after the stage above"},
    {L"CLICK INSTALL", L"when Install is pressed, before installing"},
    {L"AFTER INSTALLATION", L"at the end of the installation; a halt rolls it back"},
    {L"START UNINSTALLATION", L"recorded for the uninstaller: when it starts"},
    {L"BEFORE UNINSTALLATION", L"recorded for the uninstaller: before it removes anything"},
    {L"AFTER UNINSTALLATION", L"recorded for the uninstaller: at its end"}};
// HIDE is the only window mode here that [Shortcuts] lacks.
constexpr Choice kCommandWindows[] = {{L"NORMAL", L"normal window"},
                                      {L"MAXIMIZED", L"maximised"},
                                      {L"MINIMIZED", L"minimised"},
                                      {L"HIDE", L"hidden"}};
// "+" has the same meaning as YES, so the Wait and Elevate fields accept "YES", "+" or "NO" in any
// case.
constexpr Choice kYesPlusNo[] = {{L"YES", L"yes"}, {L"+", L"yes"}, {L"NO", L"no"}};
// Bitness is matched with Match::Contains, so "X64" selects 64-bit Windows. Going by the Bitness
// field, a text holding both "32" and "64" never runs, and an empty one runs on both.
constexpr Choice kBitness[] = {{L"32", L"only on 32-bit Windows"}, {L"64", L"only on 64-bit Windows"}};

// The fields are Command, Parameters, Window, Stage, Wait, Bitness and Elevate. Only Command and
// Parameters carry Expanded, and Wait YES is what fills <ExitCode>.
constexpr Field kCommandFields[] = {
    {L"Command", ValueType::CommandLine, L"A program, a web address (\"://\") or one of the command verbs below.", {},
     Match::IgnoreCase, {}, {}, false, Handling::Expanded},
    {L"Parameters", ValueType::Text, L"Parameters of the program, or the operand of the verb.", {}, Match::IgnoreCase,
     {}, {}, true, Handling::Expanded},
    {L"Window", ValueType::Choice, L"How a started program's window shows.", kCommandWindows, Match::IgnoreCase,
     L"a normal window", L"NORMAL", true},
    {L"Stage", ValueType::Choice, L"When the record runs.", kStages, Match::IgnoreCase, L"the record never runs"},
    {L"Wait", ValueType::Choice, L"Wait for the program to end (<ExitCode> then holds its exit code).", kYesPlusNo,
     Match::IgnoreCase, L"no", L"NO", true},
    {L"Bitness", ValueType::Text, L"Which Windows the record runs on.", kBitness, Match::Contains,
     L"runs on both; a text with both never runs", {}, true},
    {L"Elevate", ValueType::Choice, L"Start the program elevated (\"runas\").", kYesPlusNo, Match::IgnoreCase, L"no",
     L"NO", true},
};
// This second table is attached to kCommandsLayout under the title "Command verbs". It documents
// what the Command field may hold besides a program or a "://" address. An IF record puts its
// action in Parameters, for example IF <Update>=1 with HALT(text).
constexpr Choice kCommandVerbs[] = {
    {L"IF left=right", L"or IF left!=right (both sides expanded, compared ignoring case): when it holds, the "
                       L"parameters act: EXIT (no further command at all), MSG(text), IFMSG(question)command line, "
                       L"HALT(text) (ends setup), STOP(text) (back to the window)"},
    {L"IFMSG(question)", L"asks, also in a silent run; on Yes the parameters run as a command line"},
    {L"DOWNLOAD:address", L"downloads to the file of the parameters (-errorifdwnfail, -haltifdwnfail)"},
    {L"ZIP:archive", L"unpacks the archive into the folder of the parameters (-errorifzipfail, -haltifzipfail)"},
    {L"CMDVAR", L"expands the variables in the lines of the text file of the parameters"},
    {L"GETVARIABLES", L"evaluates [Variables] again and refills the options dialog"},
    {L"SETCURRENTDIR", L"the folder of the parameters (empty: <InstallDir>) becomes the current folder"},
    {L"ADDUNINSTALL", L"the file of the parameters is removed by the uninstaller"},
    {L"REGFONT", L"adds the font file of the parameters"},
    {L"UNREGFONT", L"removes the font file of the parameters"},
    {L"WM_FONTCHANGE", L"tells the programs that the fonts changed"},
    {L"WM_SETTINGCHANGE", L"tells the programs that the environment changed"},
    {L"SHCNE_ASSOCCHANGED", L"tells the shell that file associations changed"},
    {L"SPI_SETDESKWALLPAPER", L"applies the desktop wallpaper again"},
};
// The counts 7 and 0 go with the text "At least seven fields": more are ignored and fewer make the
// record do nothing. Sample: run "<InstallDir>\\setup-helper.exe /init" hidden after installing,
// wait for it so <ExitCode> holds its result, with an empty Bitness and no elevation.
constexpr RecordLayout kCommandsLayout{
    L"*?", 7, 0,
    L"At least seven fields; more are ignored, fewer make the record do nothing. Nothing runs in a silent run with "
    L"-nocmdifsilent or in an update with -nocmdifupdate.",
    kCommandFields, L"<InstallDir>\\setup-helper.exe*?/init*?HIDE*?AFTER INSTALLATION*?Yes*?*?No",
    L"Command verbs", kCommandVerbs};

// The prompting keywords (INPUTBOX, SELECTFILE, SELECTDIR and the ASK forms) take their prompt or
// question from Argument. GETURL keeps only the first line unless -geturlall is set. GETFILE
// always sets the value to 1 and leaves the text in <SetupTempDir>\\ektempfile.txt.
constexpr Choice kVariableSources[] = {
    {L"INPUTBOX", L"the user types it; Argument is the prompt"},
    {L"SELECTFILE", L"the user chooses a file; Argument, when given, is shown first"},
    {L"SELECTFILEASK", L"the same after a Yes to the question in Argument (not in a silent run)"},
    {L"SELECTDIR", L"the user chooses a folder"},
    {L"SELECTDIRASK", L"the same after a Yes to the question in Argument"},
    {L"GETURL", L"the first line of the text at the address in Argument"},
    {L"GETFILE", L"downloads the address in Argument to <SetupTempDir>\\ektempfile.txt; the value is 1"}};
// An empty Type counts as INTEGER, so a registry or file value holding text needs STRING. The
// -getasstr switch reads registry values as text whatever Type says.
constexpr Choice kVariableTypes[] = {{L"STRING", L"read text"}, {L"INTEGER", L"read a number"}};

// Source is ValueType::Text with choices: a value that is not a keyword is tried as an existing
// file, and after that as a registry key. For a file, Argument "3" reads the fourth line (counted
// from 0), and "Main;Path" reads an INI value. Default may instead halt setup, with exit code 5.
constexpr Field kVariableFields[] = {
    {L"Name", ValueType::Name, L"The variable with its angle brackets, or a reserved name (see Variables)."},
    {L"Source", ValueType::Text,
     L"Where the value comes from: one of the keywords, else an existing file (a line of it, or an INI value), else a "
     L"registry key (root\\key path).",
     kVariableSources, Match::IgnoreCase, L"a file, else a registry key", {}, false, Handling::PickedExpanded},
    {L"Argument", ValueType::Text,
     L"Prompt, message or address; for a file the line number (from 0) or \"section;key\"; for a registry key the "
     L"value name, GETMAXREGKEY or GETMAXREGVAL (the greatest version among the subkey or value names).",
     {}, Match::IgnoreCase, {}, {}, true, Handling::PickedExpanded},
    {L"Type", ValueType::Choice, L"How a file or registry value is read.", kVariableTypes, Match::IgnoreCase,
     L"read as a number", L"INTEGER", true},
    {L"Default", ValueType::Text,
     L"The value when the source gives nothing; MSG(text)[fallback] shows text first, HALT(text) ends setup "
     L"(exit code 5).",
     {}, Match::IgnoreCase, {}, {}, true, Handling::PickedExpanded},
    {L"View", ValueType::Choice, L"Registry view.", kRegistryViews, Match::IgnoreCase, L"the 32-bit view", L"32-BIT",
     true},
};
// Sample: <DataDir> reads Path under HKLM\\Software\\Vendor\\Data as text from the 64-bit view,
// falling back to "<AppData>\\Vendor". The records run again on each GETVARIABLES command.
constexpr RecordLayout kVariablesLayout{
    L"*?", 6, 6, L"Exactly six fields; any other record is ignored. The records run at start-up (with -varonactivate "
    L"when the window first shows), and again for each GETVARIABLES command.",
    kVariableFields, L"<DataDir>*?HKLM\\Software\\Vendor\\Data*?Path*?STRING*?<AppData>\\Vendor*?64-BIT"};

// $ALLFILES and $TOTALFILES carry the same meaning. $DATAFILE only supplies a size, for a Size of
// $SIZE.
constexpr Choice kComponentContents[] = {{L"$ALLFILES", L"all files of the package"},
                                         {L"$TOTALFILES", L"all files of the package"},
                                         {L"$SOURCEDIR", L"the product's own files"},
                                         {L"$ADDONFILES", L"the add-on files"},
                                         {L"$DATAFILE", L"the external data archive (for its size)"}};

// Contents that is not a marker is a ";" list of texts searched for in [Files] destinations. For
// example "docs\\;help\\" takes every file whose destination holds either text. Changeable and
// Checked carry Expanded although they are YES/NO choices.
constexpr Field kComponentFields[] = {
    {L"Caption", ValueType::LanguageText, L"The item of the component list.", {}, Match::IgnoreCase, {}, {}, false,
     Handling::PickedExpanded},
    {L"Description", ValueType::LanguageText, L"Shown under the list when the item is selected.", {}, Match::IgnoreCase,
     {}, {}, true, Handling::PickedExpanded},
    {L"Contents", ValueType::List,
     L"What the component installs: one of the markers, or texts separated by \";\" that the destinations of its "
     L"[Files] records contain (\"docs\\\"); an unticked component's files are skipped.",
     kComponentContents, Match::IgnoreCase, L"a list of texts", {}, true},
    {L"Size", ValueType::Size, L"Bytes, or $SIZE for the size of the marker in Contents.", {}, Match::IgnoreCase, {},
     L"0", true},
    {L"Changeable", ValueType::Choice, L"The user may tick or untick it.", kYesNo, Match::IgnoreCase, L"no", L"NO", true,
     Handling::Expanded},
    {L"Checked", ValueType::Choice, L"Ticked at first; everything after the fifth separator.", kYesNo, Match::IgnoreCase,
     L"no", L"NO", true, Handling::Expanded},
};
// The counts 1 and 0 let a record omit trailing fields, which count as empty. Checked takes
// everything after the fifth separator. Sample: caption "Documentation", files under "docs\\",
// 524288 bytes, changeable and ticked; as the first item it is <COMPONENT1>.
constexpr RecordLayout kComponentsLayout{
    L"*?", 1, 0, L"Six fields; missing ones count as empty, and the last field takes the rest of the record. Item n "
    L"of the list is <COMPONENTn>, counted from 1.",
    kComponentFields, L"Documentation*?The user's guide.*?docs\\*?524288*?YES*?YES"};

// Platform is matched by substring, as the Platform field's text states ("contains 32 or 64"). It
// also picks the registry view for the conditions. An empty Platform means everywhere with the
// 32-bit view, not the native one.
constexpr Choice kPlatforms[] = {{L"64-BIT", L"only on 64-bit Windows; registry conditions read the 64-bit view"},
                                 {L"32-BIT", L"only on 32-bit Windows; the 32-bit view"},
                                 {L"ANY", L"everywhere; the native view"}};
// Only the second letter decides: "ALL" has L and means every condition, while "ANY" has N and
// means one suffices.
constexpr Choice kCombinations[] = {{L"ALL", L"every condition must hold"}, {L"ANY", L"one condition suffices"}};
// A condition's type is its number followed by "." and any text, so "11. Key" and "11." both
// select type 11. Types come in pairs that negate each other, except 19 and 20 for the greatest
// subkey or value-name version.
constexpr Choice kConditionTypes[] = {
    {L"1", L"the file Value exists"},
    {L"2", L"the file Value does not exist"},
    {L"3", L"the folder Value exists"},
    {L"4", L"the folder Value does not exist"},
    {L"5", L"the file's version is Parameter or newer"},
    {L"6", L"the file exists and its version is not newer than Parameter"},
    {L"7", L"Value, as a version, is Parameter or newer"},
    {L"8", L"Value is not empty and not newer than Parameter"},
    {L"9", L"Value contains Parameter"},
    {L"10", L"Value does not contain Parameter"},
    {L"11", L"the registry key Value exists"},
    {L"12", L"the registry key Value does not exist"},
    {L"13", L"the registry value Value (root\\key\\name) exists"},
    {L"14", L"that registry value does not exist"},
    {L"15", L"that registry value's data contains Parameter"},
    {L"16", L"that registry value's data does not contain Parameter (or is missing)"},
    {L"17", L"that registry value's data is version Parameter or newer"},
    {L"18", L"that registry value's data is not newer than Parameter"},
    {L"19", L"the greatest version among the key's subkey names is Parameter or newer"},
    {L"20", L"the greatest version among the key's value names is Parameter or newer"},
    {L"21", L"a line of the text file Value contains Parameter"},
    {L"22", L"no line of that file contains Parameter (or it is missing)"},
    {L"23", L"Value equals Parameter, ignoring case"},
    {L"24", L"Value differs from Parameter"}};

// Worked case for the length rule: Combination "ANY" with Warn "N" is ignored because Warn is
// shorter than 2, so the record behaves as ALL with no warning. An empty Conditions field counts
// the prerequisite as present.
constexpr Field kPrerequisiteFields[] = {
    {L"Name", ValueType::LanguageText, L"The prerequisite's name, the %s of [Messages] 8 and 33.", {}, Match::IgnoreCase,
     {}, {}, false, Handling::PickedExpanded},
    {L"Link", ValueType::CommandLine, L"The remedy offered when it is missing.", {}, Match::IgnoreCase, {},
     L"only the message", true, Handling::PickedExpanded},
    {L"Platform", ValueType::Text, L"Which Windows the record applies to (contains 32 or 64), and the registry view.",
     kPlatforms, Match::IgnoreCase, L"everywhere, the 32-bit view", {}, true},
    {L"Combination", ValueType::Choice,
     L"How the conditions combine: a second letter L means ALL. When this field is shorter than 3 characters or Warn "
     L"shorter than 2, both are ignored: ALL, no warning.",
     kCombinations,
     Match::IgnoreCase, L"any", L"ALL", true},
    {L"Warn", ValueType::Choice, L"After one remedy a prerequisite still missing only warns ([Messages] 33).", kYesNo,
     Match::IgnoreCase, L"no", L"NO", true},
    {L"Conditions", ValueType::List,
     L"Conditions, each \"type|value|parameter|;\"; the type is its number followed by \".\" and any text. Value and "
     L"parameter are language-picked and expanded; registry values are root\\key\\name, a root may start with 64 or 32.",
     {}, Match::IgnoreCase, {}, L"no conditions: present", true},
};
// Sample: the condition list "11. Key|HKLM\\Software\\Demo\\Runtime||;" holds one condition of
// type 11, the key exists, with an empty parameter and the closing "|;". Exactly six "*?" pieces
// are required.
constexpr RecordLayout kPrerequisitesLayout{
    L"*?", 6, 6, L"Exactly six fields; any other record is ignored.", kPrerequisiteFields,
    L"Demo Runtime*?https://example.com/runtime*?ANY*?ALL*?NO*?11. Key|HKLM\\Software\\Demo\\Runtime||;",
    L"Condition types", kConditionTypes};

constexpr Field kSetupComponentFields[] = {
    {L"Checked", ValueType::Boolean, L"Whether component n (counted from 0) is ticked."}};
// The empty separator means a record is not split, and the whole line is the single field.
constexpr RecordLayout kSetupComponentsLayout{L"", 1, 1, L"One value per component item.", kSetupComponentFields, L"1"};

// Value has true in the boolean slot, unlike Name, and its text allows "=" inside it.
constexpr Field kVariablesResultFields[] = {
    {L"Name", ValueType::Name, L"The variable with its angle brackets."},
    {L"Value", ValueType::Text, L"Its value; may hold \"=\".", {}, Match::IgnoreCase, {}, {}, true},
};
// Only the first "=" splits the record: "<Path>=a=b" gives name <Path> and value "a=b". When a
// name repeats, the later line wins.
constexpr RecordLayout kVariablesResultLayout{
    L"=", 2, 0, L"The name up to the first \"=\", the value after it; later entries win.", kVariablesResultFields,
    L"<DataDir>=C:\\Data"};

// ---- sections ----------------------------------------------------------------

constexpr Section kSections[] = {
    {L"Setup", SectionForm::Keys, Origin::Author, L"Product identity and the behaviour of the whole setup.", kSetupGroups},
    {L"GUI", SectionForm::Keys, Origin::Author, L"Look of the main window and its logo.", kGuiGroups},
    {L"License", SectionForm::FreeKeys, Origin::Author, L"The license shown by the license link, per language.", {},
     nullptr,
     L"A language name or \"(Default)\"; the value (expanded) is a document of the configuration archive (RTF or "
     L"text) or a web address (\"://\"), opened in the browser.",
     L"English=license.rtf\r\nGerman=lizenz.rtf\r\n(Default)=https://example.com/license"},
    {L"Components", SectionForm::Records, Origin::Author, L"Optional components of the options dialog.", {},
     &kComponentsLayout},
    {L"Shortcuts", SectionForm::Records, Origin::Author, L"Shortcuts made after the files.", {}, &kShortcutsLayout},
    {L"Registry", SectionForm::Records, Origin::Author, L"Registry values, with their keys.", {}, &kRegistryLayout},
    {L"INI", SectionForm::Records, Origin::Author, L"Values written into INI files.", {}, &kIniLayout},
    {L"Extensions", SectionForm::KeyedRecords, Origin::Author, L"File associations.", {}, &kExtensionsLayout},
    {L"Environments", SectionForm::Records, Origin::Author, L"Environment variables.", {}, &kEnvironmentsLayout},
    {L"Others", SectionForm::Records, Origin::Author,
     L"Fonts, COM servers, .NET assemblies, type libraries and screen savers to register.", {}, &kOthersLayout},
    {L"Commands", SectionForm::Records, Origin::Author, L"Commands run at fixed stages.", {}, &kCommandsLayout},
    {L"Variables", SectionForm::Records, Origin::Author,
     L"The package's own variables, found on the target machine, and presets of the setup.", {}, &kVariablesLayout},
    {L"Prerequisites", SectionForm::Records, Origin::Author, L"The package's own prerequisite checks.", {},
     &kPrerequisitesLayout},
    {L"Files", SectionForm::Records, Origin::Builder, L"The payload files; the builder writes them from files.lst.", {},
     &kFilesLayout},
    {L"Install", SectionForm::Keys, Origin::Engine,
     L"The user's choices, handed to the elevated copy of the engine.", kInstallGroups},
    {L"SetupComponents", SectionForm::Records, Origin::Engine,
     L"The ticks of the component list, handed to the elevated copy.", {}, &kSetupComponentsLayout},
    {L"VariablesResult", SectionForm::Records, Origin::Engine,
     L"The values the [Variables] records found; the expansion reads them.", {}, &kVariablesResultLayout},
};

// ---- engine switches -----------------------------------------------------------

constexpr EngineSwitch kSwitches[] = {
    {L"-nosublng", L"Language", L"Values holding \"[\" are used whole: no per-language selection."},
    {L"-hidelng", L"Language", L"No language button and menu."},
    {L"-cudir", L"Variables", L"<AppData> and <MyDocuments> are the common folders for all users with InstallLevel 2 or 3."},
    {L"-defdir", L"Variables", L"<AppData> and <MyDocuments> are not redirected to the invoking user after elevation."},
    {L"-updateinstalldir", L"Variables", L"The installation paths are worked out again after the window and the options texts."},
    {L"-nospathconvert", L"Variables", L"A chosen folder holding \"~1\" keeps its short form."},
    {L"-noprefix", L"Files", L"Long paths get no \"\\\\?\\\" prefix."},
    {L"-largetext", L"Main window", L"The title takes 95% of the window's width."},
    {L"-accelkey", L"Main window", L"\"&\" in the title, description, publisher and license labels marks an accelerator."},
    {L"-curyear", L"Main window", L"<Year> of the notice line is the current year instead of the build year."},
    {L"-noappedition", L"Main window", L"The edition is left out of <AppNameVersion> and of the information file."},
    {L"-nocurmon", L"Main window", L"The window is not moved to the monitor under the mouse pointer."},
    {L"-logonoscale", L"Main window", L"An icon logo keeps LogoIconSize on screens of 192 dpi and more."},
    {L"-logotop", L"Main window", L"Logo mode 1: a logo reaching above the window keeps its place."},
    {L"-logocenter", L"Main window", L"Logo mode 2: the logo is centred horizontally."},
    {L"-logot0", L"Main window", L"The logo's top is 0."},
    {L"-wideoptions", L"Options dialog", L"The options dialog is 512 pixels wide."},
    {L"-nofolderchange", L"Options dialog", L"The installation folder cannot be changed."},
    {L"-nosamefont", L"Options dialog", L"The options dialog keeps its own font."},
    {L"-inversecheckbox", L"Options dialog", L"The custom check box starts opposite to what <CheckBox> presets."},
    {L"-altcheckbox", L"Options dialog", L"The custom check box starts checked exactly when <CheckBox> is 1."},
    {L"-discheckkbox0", L"Options dialog", L"The custom check box is disabled only when <ENABLECHECKBOX> is 0 (spelled so)."},
    {L"-disablecheckbox", L"Options dialog", L"The custom check box is disabled."},
    {L"-discheckboxifchecked", L"Options dialog", L"The custom check box is disabled when it starts checked."},
    {L"-discombobox0", L"Options dialog", L"The drop-down list is disabled only when <ENABLECOMBOBOX> is 0."},
    {L"-enablecombobox", L"Options dialog", L"The drop-down list is enabled only while nothing is preset."},
    {L"-disablecombobox", L"Options dialog", L"The drop-down list is disabled."},
    {L"-enabledifvar0", L"Options dialog", L"A user-information field is enabled when its <...Enabled> variable is 0."},
    {L"-disablediffalse", L"Options dialog", L"A user-information field is disabled when its <...Enabled> variable is false."},
    {L"-noallowifdisabledcustom", L"Options dialog", L"Required user-information fields are checked even when disabled."},
    {L"-hideprint", L"License window", L"The license window has no Print link."},
    {L"-nosilent", L"Start", L"A silent start is refused (exit code 5)."},
    {L"-extravardef", L"Start", L"<ExtraVar> is not taken from the setup file's name."},
    {L"-varonactivate", L"Start", L"[Variables] runs when the window first shows instead of at start-up; downloads show progress."},
    {L"-nosavelog", L"Start", L"The setup log is not saved."},
    {L"-runselfcmd", L"Install button", L"The elevated copy is started through the command interpreter."},
    {L"-runvialauncher", L"Install button", L"The elevated copy is started through Launcher.exe of the configuration."},
    {L"-nochecksize", L"Install button", L"No free-space check."},
    {L"-allowemptycombobox", L"Install button", L"Install does not insist on a choice in the drop-down list."},
    {L"-noflashwnd", L"Pre-install", L"The window does not flash or come to the front when it first shows."},
    {L"-silentinstalluserinfo", L"Pre-install", L"A silent run goes ahead although DialogUserInfo is set."},
    {L"-nocursorchange", L"Pre-install", L"No wait cursor during the checks before installing."},
    {L"-nocursortchange", L"Pre-install",
     L"The screen's cursor is not set back to the arrow when those checks end (the switch is spelled so)."},
    {L"-notextwait", L"Pre-install", L"The \"Please wait\" label is out of sight during those checks."},
    {L"-nowaitforupdate", L"Pre-install", L"The updater run before installing is not waited for."},
    {L"-haltonnewversion", L"Pre-install", L"Setup ends when that updater ends with exit code 5."},
    {L"-silentaskun", L"Pre-install", L"A silent run takes IfInstalled 4 as 2 (update) instead of 1."},
    {L"-nocheckifold", L"Pre-install", L"No question when the installed version is newer."},
    {L"-nocheckmainexe", L"Pre-install", L"No request to close the installed main program before uninstalling it."},
    {L"-noreinstallmode", L"Pre-install", L"The installed version's uninstaller runs without \"/R\"."},
    {L"-fulluninstall", L"Pre-install", L"The same as -noreinstallmode."},
    {L"-compluninst", L"Pre-install", L"The same as -noreinstallmode."},
    {L"-noprevpg", L"Pre-install", L"An update does not take over the installed program group."},
    {L"-checkreqaftercmd", L"Pre-install", L"The system checks run after the BEFORE INSTALLATION commands."},
    {L"-nofindcurver", L"Pre-install", L"No search for an installed version."},
    {L"-nocheckregek", L"Pre-install", L"The numbered \"_ek\" uninstall keys are not searched."},
    {L"-nocheckregrev", L"Pre-install", L"An installed version is not searched for in the other scope."},
    {L"-doubledots", L"Versions", L"\"..\" in a version counts as \".\"."},
    {L"-noremovemetadata", L"Versions", L"The part of a version after \"+\" stays."},
    {L"-verhyphen", L"Versions", L"A \"-\" in a version does not start a suffix."},
    {L"-simpleversioning", L"Versions", L"Versions are compared number by number only."},
    {L"-nodelcmdonupdate", L"Installation", L"An update keeps the uninstall-time commands of the installed version."},
    {L"-NoStartPage", L"Installation", L"The main program's application key gets NoStartPage."},
    {L"-NoOpenWith", L"Installation", L"The main program's application key gets NoOpenWith."},
    {L"-nomodifydate", L"Files", L"Files keep the time of their writing, not the stored one."},
    {L"-nofileattrb", L"Files", L"Stored file attributes are not applied."},
    {L"-filecreatedate", L"Files", L"Files also get the stored time as their creation time."},
    {L"-backupfiles", L"Files", L"Replaced files are backed up."},
    {L"-noremoveexistingfile", L"Files", L"A file that existed before is not recorded for the uninstaller."},
    {L"-regskippedfiles", L"Files", L"[Others] records of skipped files stay and are registered."},
    {L"-silentignoreerror", L"Files", L"A silent run skips a file it cannot write instead of rolling back."},
    {L"-nocheckfileuninst", L"Uninstall lists", L"No duplicate check of the uninstall lists."},
    {L"-nochecklimit", L"Uninstall lists", L"The duplicate check looks at the whole list."},
    {L"-nocasesenscheck", L"Uninstall lists", L"The duplicate check compares exactly."},
    {L"-nocheckregkeys", L"Uninstall lists", L"Recorded registry keys inside a newly recorded one stay in the list."},
    {L"-silentuninst", L"Uninstaller", L"A silent installation registers a silent uninstallation."},
    {L"-nocmdifreinstall", L"Uninstaller", L"The uninstaller runs no commands when it uninstalls for a reinstallation."},
    {L"-dontaskuninstall", L"Uninstaller", L"The uninstaller does not ask before it starts."},
    {L"-dontaskonreinstall", L"Uninstaller", L"The uninstaller does not ask when it uninstalls for a reinstallation."},
    {L"-dontinformonreinstall", L"Uninstaller", L"The uninstaller does not report its end in a reinstallation."},
    {L"-unaltmethod", L"Uninstaller", L"The uninstaller uses its other removal method."},
    {L"-shortcutcu", L"Shortcuts", L"Shortcuts go to the current user's folders even for all users."},
    {L"-shortcutnomulti", L"Shortcuts", L"With IfInstalled 3 a shortcut named <AppName> keeps its name."},
    {L"-shortcutadminreg", L"Shortcuts", L"Run-as-administrator shortcuts are marked through the compatibility key."},
    {L"-useappver", L"Uninstall entry", L"The display name of the uninstall entry includes the version."},
    {L"-noextbackup", L"Associations", L"A replaced program identifier is not backed up."},
    {L"-delext", L"Associations", L"An existing extension key is deleted first."},
    {L"-nodeluserext", L"Associations", L"For all users, the user's own association is not removed."},
    {L"-nodeluserprefext", L"Associations", L"The user's Explorer choice for the extension is not removed."},
    {L"-nocmdifsilent", L"Commands", L"No commands in a silent run (also for the uninstaller)."},
    {L"-nocmdifupdate", L"Commands", L"No commands in an update."},
    {L"-cmdnohideifsilent", L"Commands", L"Started programs show their windows even in a silent run."},
    {L"-nocmdbitness", L"Commands", L"X86[...], X32[...] and X64[...] in command lines are not interpreted."},
    {L"-nocmdprocess", L"Commands", L"A command line is not split into program and parameters."},
    {L"-exitcodeun", L"Commands", L"Uninstall-time commands are expanded at install time, <ExitCode> included."},
    {L"-errorifdwnfail", L"Commands", L"A failed DOWNLOAD: marks the installation as failed."},
    {L"-haltifdwnfail", L"Commands", L"A failed DOWNLOAD: ends setup."},
    {L"-errorifzipfail", L"Commands", L"A failed ZIP: marks the installation as failed."},
    {L"-haltifzipfail", L"Commands", L"A failed ZIP: ends setup."},
    {L"-noemptyanswer", L"Variables section", L"An empty answer to INPUTBOX keeps the default."},
    {L"-geturlremnl", L"Variables section", L"GETURL and text files give their whole text without line breaks."},
    {L"-geturlall", L"Variables section", L"GETURL gives all lines."},
    {L"-getasstr", L"Variables section", L"Registry values are read as text whatever their type."},
    {L"-noshowdownload", L"Downloads", L"Downloads show no progress."},
    {L"-padmin", L"System checks", L"A prerequisite's installer is started elevated."},
    {L"-noparsse", L"System checks", L"No address is taken out of a prerequisite's MSG text."},
    {L"-noplatform", L"System checks", L"Runtime names get no \" (x64)\" or \" (x86)\"."},
    {L"-netruntime", L"System checks", L"The .NET check looks for Microsoft.NETCore.App instead of the desktop runtime."},
    {L"-jreonly", L"System checks", L"The Java check looks at runtime environments only."},
    {L"-apphandle", L"Completion", L"Programs of the completion start without an owner window."},
    {L"-nohandle", L"Completion", L"Programs of the completion start without an owner window."},
    {L"-forcerestart", L"Completion", L"A restart is announced and done without a question."},
};

// ---- variables ---------------------------------------------------------------

struct Meaning {
  // These numbers are the ones BuiltInVariables reports, and Variables() joins the two tables on
  // them.
  int number;
  // Views into string literals, which live for the whole program, so callers may keep them.
  std::wstring_view text;
};
// The numbers run from 1 to 84 without 44, so BuiltInMeaning(44) returns an empty view. Some
// numbers share a text (5 and 6, 8 and 9, 18 and 52, 37 and 62, 70 and 81).
constexpr Meaning kBuiltInMeanings[] = {
    {1, L"[Setup] AppName, language-picked"},
    {2, L"[Setup] AppVersion, language-picked and expanded"},
    {3, L"name, edition and version of the product"},
    {4, L"the current user's profile folder name"},
    {5, L"[Setup] Publisher"},
    {6, L"[Setup] Publisher"},
    {7, L"the installation folder"},
    {8, L"the main program"},
    {9, L"the main program"},
    {10, L"the Program Files folder"},
    {11, L"the user's temporary folder"},
    {12, L"the setup's own temporary folder (holds the configuration files)"},
    {13, L"the folder of the setup file"},
    {14, L"the current folder"},
    {15, L"the setup file, full path"},
    {16, L"the setup file's name"},
    {17, L"the Windows folder"},
    {18, L"the system folder"},
    {19, L"the fonts folder"},
    {20, L"the drive of the Windows folder (\"C:\")"},
    {21, L"the user's application data (see -cudir, -defdir)"},
    {22, L"the user's documents (see -cudir, -defdir)"},
    {23, L"[Setup] WebSite"},
    {24, L"[Setup] SupportLink"},
    {25, L"the program group folder"},
    {26, L"the user's profile folder"},
    {27, L"Common Files"},
    {28, L"the user's desktop"},
    {29, L"the user's Start menu"},
    {30, L"the user's programs menu"},
    {31, L"the user's startup folder"},
    {32, L"the common desktop"},
    {33, L"the common Start menu"},
    {34, L"the common programs menu"},
    {35, L"the common startup folder"},
    {36, L"today in the user's short date format"},
    {37, L"the user's local application data"},
    {38, L"the common application data"},
    {39, L"the Send To folder"},
    {40, L"the common templates"},
    {41, L"the folder above the common desktop"},
    {42, L"the user-information name field"},
    {43, L"the user-information custom field"},
    {45, L"the current language's name"},
    {46, L"[Info] lng of the language file"},
    {47, L"[Info] id of the language file"},
    {48, L"[Setup] BDID"},
    {49, L"the user's favorites"},
    {50, L"the 64-bit Program Files folder"},
    {51, L"the drive of the installation folder"},
    {52, L"the system folder"},
    {53, L"the 32-bit Program Files folder"},
    {54, L"the system's language identifier ([Setup] LangIDMethod)"},
    {55, L"the common favorites"},
    {56, L"the user's pictures"},
    {57, L"the user's music"},
    {58, L"the common pictures"},
    {59, L"the common music"},
    {60, L"the common documents"},
    {61, L"today as yyyymmdd"},
    {62, L"the user's local application data"},
    {63, L"the whole command line"},
    {64, L"the Windows product name (\"Windows 11\")"},
    {65, L"Windows major.minor version"},
    {66, L"the command-line arguments"},
    {67, L"the path of RegAsm.exe"},
    {68, L"a new GUID (one per expansion)"},
    {69, L"/X, or the part of the setup file's name after \"_\" or \"-\""},
    {70, L"1 in update mode, else 0"},
    {71, L"1 on 64-bit Windows, else 0"},
    {72, L"the drop-down list's text"},
    {73, L"the drop-down list's index"},
    {74, L"1 with administrator rights, else 0"},
    {75, L"1 when installing for all users, else 0"},
    {76, L"Windows major version"},
    {77, L"Windows minor version"},
    {78, L"Windows build number"},
    {79, L"1 on a server Windows, else 0"},
    {80, L"1 when the custom check box is ticked, else 0"},
    {81, L"1 in update mode, else 0"},
    {82, L"64 or 86"},
    {83, L"the Windows product name without \"Windows \" (\"11\")"},
    {84, L"[Setup] GUID, language-picked and expanded"},
};

// Joins a StateToken value to its description; Variables() looks an entry up by token, not by
// name.
struct StateMeaning {
  // Each token appears once in kStateMeanings, so the lookup loop in Variables() finds at most one
  // text.
  StateToken token;
  // An empty text here, or a token missing from the table, leaves the variable without a meaning.
  std::wstring_view text;
};
// Tokens that StateTokenNames reports but this table lacks still appear in Variables(), with an
// empty meaning.
constexpr StateMeaning kStateMeanings[] = {
    {StateToken::ExitCode, L"exit code of the last program waited for; -1 before any"},
    {StateToken::CurrentAppVersion, L"version of the installed product"},
    {StateToken::CurrentAppUninstall, L"uninstaller of the installed product"},
    {StateToken::AppEdition, L"[Setup] AppEdition, language-picked"},
    {StateToken::Year, L"this year, yyyy"},
    {StateToken::Month, L"this month, mm"},
    {StateToken::Day, L"today's day, dd"},
};

// A pair of a name and a description, used for the functions and for the three hand-named kinds of
// variable below.
struct NamedMeaning {
  // Written as it appears in a text: function names end with "[", and the other names include
  // their angle brackets.
  std::wstring_view name;
  // Description shown for the name; Variables() stores this view without copying the text.
  std::wstring_view text;
};
// Each name ends with "[" because Variables() compares it with ==, exactly and case-sensitively,
// against the TextFunctionNames entries. A function whose name differs in any character there gets
// an empty meaning.
constexpr NamedMeaning kFunctionMeanings[] = {
    {L"GETDIRX[", L"GETDIRX[path]: the folder of the path (\"C:\\\" keeps its backslash)"},
    {L"GETNAMEX[", L"GETNAMEX[path]: the file name of the path"},
    {L"GETVERX[", L"GETVERX[version]: the version as four numbers joined by \".\""},
    {L"GETVERMAJX[", L"GETVERMAJX[version]: its first number"},
    {L"GETVERMINX[", L"GETVERMINX[version]: its second number"},
    {L"POSX[", L"POSX[needle,text]: position (from 1) of needle in text, ignoring case; 0 when absent; not expanded"},
    {L"UPPERCASEX[", L"UPPERCASEX[text]: the text in upper case"},
};
// <COMPONENTn> and <%NAME%> are patterns with a literal n and NAME. FindVariable("COMPONENT1")
// therefore finds nothing, because only the pattern spelling itself matches.
constexpr NamedMeaning kSpecialMeanings[] = {
    {L"<#>", L"a line break"},
    {L"<COMPONENTn>", L"1 when component n (from 1) is ticked, else 0; only the first such token of a text"},
    {L"<%NAME%>", L"the environment variable NAME; only the first such token of a text"},
};
// These names have a meaning only as the Name of a [Variables] record. Their defaults feed [Setup]
// keys, such as TotalSize or IfInstalled, or the options dialog.
constexpr NamedMeaning kReservedMeanings[] = {
    {L"<ExtraDataFileSize>", L"in [Variables]: its default is added to TotalSize"},
    {L"<TotalSize>", L"in [Variables]: its default becomes TotalSize"},
    {L"<QueryText>", L"in [Variables]: presets the name field"},
    {L"<QueryCustom>", L"in [Variables]: presets the custom field"},
    {L"<CheckBox>", L"in [Variables]: presets the custom check box (0 checked, see -altcheckbox)"},
    {L"<ComboBoxIndex>", L"in [Variables]: presets the drop-down choice"},
    {L"<ComboBox>", L"in [Variables]: presets the drop-down text"},
    {L"<Language>", L"in [Variables]: switches the language"},
    {L"<IfInstalled>", L"in [Variables]: sets [Setup] IfInstalled"},
    {L"<InstallLevel>", L"in [Variables]: sets [Setup] InstallLevel and the scope"},
};
// These variables act only when defined. Each text names the switch that changes its test.
constexpr NamedMeaning kControlMeanings[] = {
    {L"<ENABLECHECKBOX>", L"when defined: the custom check box is enabled when it is 1 (see -discheckkbox0)"},
    {L"<ENABLECOMBOBOX>", L"when defined: the drop-down list is enabled when it is empty (see -discombobox0)"},
    {L"<QueryTextEnabled>", L"when defined: the name field is enabled when it is 1 or true (see -enabledifvar0)"},
    {L"<QueryCustomEnabled>", L"when defined: the custom field is enabled when it is 1 or true"},
};

// ---- language texts -----------------------------------------------------------

constexpr LanguageText kTexts[] = {
    {L"Buttons", 3, L"Install", L"Caption of the Install button."},
    {L"Buttons", 8, L"Finish", L"The completion button without LaunchFile."},
    {L"Buttons", 12, L"Print", L"Print link of the license window."},
    {L"Title", 0, L"Setup", L"Window caption."},
    {L"Welcome", 0, L"Welcome to <AppName> Setup", L"Title of the main window when [Welcome] 4 is empty."},
    {L"Welcome", 1, L"This will install <AppNameVersion> on your computer.",
     L"Description when [Setup] AppDescription is empty (up to its first <#>)."},
    {L"Welcome", 3, L"Options", L"The Options link and the options dialog's caption."},
    {L"Welcome", 4, L"", L"Title of the main window."},
    {L"LicenseAgreement", 0, L"License Agreement", L"Caption of the license window."},
    {L"LicenseAgreement", 5, L"By installing this product, you agree to our", L"The license line."},
    {L"LicenseAgreement", 6, L"License Agreement", L"The license link."},
    {L"UserInformation", 0, L"", L"Caption of the user-information group."},
    {L"UserInformation", 2, L"", L"Introduction of the user-information group; empty: none."},
    {L"UserInformation", 7, L"Please fill in all the required fields.", L"A required field is empty."},
    {L"UserInformation", 8, L"Only numbers are allowed in this field.", L"QueryCustomType 1 with something else."},
    {L"UserInformation", 9, L"File does not exist.", L"QueryCustomMustExists with a missing file."},
    {L"UserInformation", 10, L"Folder does not exist.", L"QueryCustomMustExists with a missing folder."},
    {L"DestinationFolder", 1, L"", L"No installation folder given."},
    {L"DestinationFolder", 4, L"", L"Caption of the folder group."},
    {L"DestinationFolder", 5, L"", L"Required space; %s the size."},
    {L"DestinationFolder", 6, L"", L"Available space; %s the size."},
    {L"DestinationFolder", 7, L"", L"Too little free space; %s the drive; with \"?\" the user may go on."},
    {L"AdditionalTasks", 0, L"", L"Caption of the tasks group."},
    {L"AdditionalTasks", 3, L"", L"The Start-menu shortcut task."},
    {L"AdditionalTasks", 4, L"", L"The desktop shortcut task."},
    {L"AdditionalTasks", 6, L"", L"The association task; %s the extensions."},
    {L"AdditionalTasks", 9, L"Launch on Windows startup", L"The start-with-Windows task."},
    {L"AdditionalTasks", 10, L"", L"Caption of the install-scope choice."},
    {L"AdditionalTasks", 11, L"", L"Scope: all users."},
    {L"AdditionalTasks", 12, L"", L"Scope: current user."},
    {L"Install", 1, L"Please wait...", L"Description during the installation."},
    {L"Install", 2, L"Copying files...", L"Title while files are copied."},
    {L"Install", 4, L"Creating registry entries...", L"Title while registry values are written."},
    {L"Install", 6, L"Creating associations...", L"Title while associations are made."},
    {L"Install", 10, L"Finishing setup...", L"Title while the installation finishes."},
    {L"Install", 12, L"Preparing...", L"Title when the installation starts."},
    {L"Install", 13, L"Extracting files...", L"Title while the data archive is copied out."},
    {L"SetupComplete", 0, L"", L"Title of the completion screen."},
    {L"SetupComplete", 1, L"", L"Description of the completion screen."},
    {L"SetupComplete", 2, L"", L"Added to it after errors."},
    {L"SetupComplete", 4, L"Launch App", L"The completion button with LaunchFile."},
    {L"SetupComplete", 6, L"", L"A restart is needed (RestartComputer)."},
    {L"SetupComplete", 7, L"", L"The restart question (\"?\" is added)."},
    {L"SetupComplete", 10, L"WARNING! Your computer will restart now.<#><#>Save your work and click OK.",
     L"The restart announcement with -forcerestart."},
    {L"Messages", 0, L"Exit Setup", L"Caption of the cancel question."},
    {L"Messages", 1, L"Cancel the installation?", L"The cancel question."},
    {L"Messages", 2, L"", L"SystemType 1 on 32-bit Windows."},
    {L"Messages", 5, L"", L"No Internet connection; with \"?\" the user may go on."},
    {L"Messages", 6, L"", L"A program must be closed; %s its name."},
    {L"Messages", 7, L"", L"A runtime is missing; %s its name."},
    {L"Messages", 8, L"", L"A prerequisite is missing; %s its name."},
    {L"Messages", 10, L"", L"The installed version is newer; %s the installed product, %s this version."},
    {L"Messages", 11, L"", L"Uninstall the installed version first? %s this product, %s the installed version."},
    {L"Messages", 12, L"", L"A file exists; %s the file."},
    {L"Messages", 13, L"", L"A folder cannot be made; %s the folder."},
    {L"Messages", 14, L"Error creating file:", L"A file cannot be written; %s the file."},
    {L"Messages", 15, L"", L"The uninstall entry cannot be written; %s the key."},
    {L"Messages", 16, L"", L"A shortcut cannot be made; %s the shortcut."},
    {L"Messages", 17, L"", L"A registry key cannot be made; %s the key."},
    {L"Messages", 18, L"", L"A registry value cannot be written; %s the value."},
    {L"Messages", 19, L"", L"An INI file cannot be written; %s the file."},
    {L"Messages", 20, L"", L"An association cannot be made; %s the extension."},
    {L"Messages", 21, L"", L"A font cannot be registered; %s the file."},
    {L"Messages", 22, L"", L"A COM server or assembly cannot be registered; %s the file."},
    {L"Messages", 23, L"", L"A type library cannot be registered; %s the file."},
    {L"Messages", 25, L"", L"An update finds no suitable installed version; %s the product."},
    {L"Messages", 26, L"", L"The external data archive is missing; %s the file."},
    {L"Messages", 27, L"", L"Administrator rights are needed.", kAdminRequiredShortText},
    {L"Messages", 28, L"", L"A folder inside the installation folder cannot be made."},
    {L"Messages", 29, L"", L"SystemType 2 on 64-bit Windows."},
    {L"Messages", 30, L"", L"The custom action's question, followed by CustomActionName."},
    {L"Messages", 32, L"Unable to set Environment Variable:", L"An environment variable cannot be set."},
    {L"Messages", 33, L"", L"A prerequisite is still missing, setup goes on; %s its name.", kPrerequisiteNotInstalledText},
    {L"Messages", 34, L"Please select at least one component.", L"CompoMustSelect with nothing ticked."},
    {L"Messages", 35,
     L"Currently, you have \"<AppName> v%s\" installed on your computer.<#><#>Click \"YES\" to uninstall this "
     L"version before installing v<AppVersion>.<#><#>Click \"NO\" to overwrite v%s with v<AppVersion>.<#><#>Click "
     L"\"CANCEL\" to keep v%s and install v<AppVersion> in other location.",
     L"IfInstalled 4: each %s is the installed version."},
    {L"Messages", 36, L"Continue anyway?", L"Added to an error that lets the user go on."},
    {L"Messages", 37, L"Click Retry to continue, or Cancel to exit.", L"After opening a remedy that is not a program."},
    {L"Messages", 38, L"Please wait", L"The wait label."},
    {L"Messages", 39, L"The file may be open in another program. Close it and try again.",
     L"Added when a file in use cannot be replaced."},
    {L"Messages", 40, L"Downloading data", L"The wait label during a download."},
    {L"Messages", 41, L"<AppName> cannot run on %s.<#><#>Installation cannot continue.",
     L"The Windows version is not allowed; %s its name."},
    {L"Uninstall", 0, L"", L"Uninstaller: its caption; %s the product."},
    {L"Uninstall", 1, L"", L"Uninstaller: the question before removing."},
    {L"Uninstall", 2, L"", L"Uninstaller: removed."},
    {L"Uninstall", 3, L"", L"Uninstaller: some parts could not be removed."},
    {L"Uninstall", 4, L"", L"Uninstaller: please wait."},
    {L"Uninstall", 5, L"", L"Uninstaller text 5."},
    {L"Uninstall", 6, L"", L"Uninstaller text 6."},
    {L"Uninstall", 7, L"", L"Uninstaller text 7."},
    {L"Uninstall", 8, L"", L"Uninstaller text 8."},
    {L"Uninstall", 9, L"", L"Uninstaller: the question about personal settings."},
    {L"Uninstall", 10, L"", L"Uninstaller: a program is running; %s its name."},
    {L"Updater", 0, L"", L"Updater text 0."},
    {L"Updater", 1, L"", L"Updater text 1."},
    {L"Updater", 2, L"", L"Updater text 2."},
    {L"Updater", 3, L"", L"Updater text 3."},
    {L"Updater", 4, L"", L"Updater text 4."},
    {L"Updater", 5, L"", L"Updater text 5."},
    {L"Updater", 6, L"", L"Updater text 6."},
    {L"Updater", 7, L"", L"Updater text 7."},
    {L"Updater", 8, L"", L"Updater text 8."},
    {L"Updater", 9, L"", L"Updater text 9."},
    {L"Updater", 10, L"", L"Updater text 10."},
    {L"Updater", 11, L"", L"Updater text 11."},
    {L"Updater", 12, L"", L"Updater text 12."},
    {L"Updater", 13, L"", L"Updater text 13."},
    {L"Updater", 14, L"", L"Updater text 14."},
    {L"Updater", 15, L"", L"Updater text 15."},
    {L"Updater", 16, L"", L"Updater text 16."},
    {L"Updater", 17, L"", L"Updater text 17."},
    {L"Updater", 18, L"", L"Updater text 18."},
    {L"Updater", 19, L"", L"Updater text 19."},
    {L"Updater", 20, L"", L"Updater text 20."},
    {L"Updater", 21, L"", L"Updater text 21."},
    {L"Updater", 22, L"", L"Updater text 22."},
    {L"Updater", 23, L"", L"Updater text 23."},
    {L"Updater", 24, L"", L"Updater text 24."},
    {L"Updater", 25, L"", L"Updater text 25."},
    {L"Updater", 26, L"", L"Updater text 26."},
    {L"Updater", 27, L"", L"Updater text 27."},
    {L"Updater", 28, L"", L"Updater text 28."},
    {L"Updater", 29, L"", L"Updater text 29."},
    {L"Updater", 30, L"", L"Updater text 30."},
    {L"Updater", 31, L"", L"Updater text 31."},
    {L"Updater", 32, L"", L"Updater text 32."},
    {L"Updater", 33, L"", L"Updater text 33."},
};

// The two keys read from the [Info] section of each language file: id drives detection and
// <LngID>, lng gives <Lng>.
constexpr LanguageKey kLanguageFileKeys[] = {
    {L"Info", L"id", ValueType::Integer, L"The language's Windows identifier (1033); automatic detection and <LngID>."},
    {L"Info", L"lng", ValueType::Text, L"A short language code (\"en\"): <Lng>."},
};

// Wraps a bare name in angle brackets so callers may pass "AppName" or "<AppName>". A name that
// starts with "<" or ends with "[" is returned unchanged. For example "AppName" becomes
// "<AppName>" and "GETDIRX[" stays as it is.
std::wstring Bracketed(std::wstring_view name) {
  // The empty check comes first, since front() and back() on an empty view are undefined. An empty
  // name falls through and becomes "<>", which no table entry has.
  if (!name.empty() && (name.front() == L'<' || name.back() == L'[')) return std::wstring(name);
  // Only the start is tested for "<", so a name that already ends in ">" but lacks the opening
  // bracket gets both brackets added.
  return L"<" + std::wstring(name) + L">";
}

}  // namespace

// Every accessor here returns a span over a namespace-scope constexpr array, so the span and the
// views inside it stay valid for the whole program.
std::span<const Section> Sections() { return kSections; }
// The switches come back in table order, grouped by the second member, which each entry's text
// shares with its neighbours.
std::span<const EngineSwitch> EngineSwitches() { return kSwitches; }
// The order follows the table, section by section; FindLanguageText is the keyed way in.
std::span<const LanguageText> LanguageTexts() { return kTexts; }
// Only the two [Info] keys of a language file.
std::span<const LanguageKey> LanguageKeys() { return kLanguageFileKeys; }

// A linear search over about eighty entries, used once per built-in variable while Variables()
// builds its list.
std::wstring_view BuiltInMeaning(int number) {
  // The first entry with the number wins; each number appears at most once, so order does not
  // matter here.
  for (const auto& m : kBuiltInMeanings)
    if (m.number == number) return m.text;
  // An empty view for unknown numbers such as 0, 44 or 85. Variables() stores that as an empty
  // meaning rather than failing.
  return {};
}

// Returns one list, built on first call and then shared for the program's lifetime. The returned
// reference and pointers into it do not change after that.
const std::vector<Variable>& Variables() {
  // A function-local static is built once; C++ guarantees one initialization even when threads
  // make the first call together.
  static const std::vector<Variable> all = [] {
    // The append order decides what FindVariable returns when names collide: built-ins, then state
    // tokens, functions, specials, reserved names and control names.
    std::vector<Variable> v;
    // Built-ins keep their number, which the other kinds leave at 0, and take their text from
    // kBuiltInMeanings.
    for (const auto& b : BuiltInVariables()) v.push_back({b.name, VariableKind::BuiltIn, b.number, BuiltInMeaning(b.number)});
    // State tokens match their meaning by the StateToken value, so a renamed token name still
    // finds its text.
    for (const auto& t : StateTokenNames()) {
      // Starts empty, so a token absent from kStateMeanings gets no description.
      std::wstring_view meaning;
      // There is no break, so a token listed twice would take its last text; at present each is
      // listed once.
      for (const auto& m : kStateMeanings)
        if (m.token == t.token) meaning = m.text;
      // State entries use number 0, which no built-in has, since built-ins start at 1.
      v.push_back({t.name, VariableKind::State, 0, meaning});
    }
    // Function names are copied into std::wstring because Variable stores an owned name here,
    // while the table texts stay views.
    for (const auto& f : TextFunctionNames()) {
      // Reset for each function, so a missing table entry never inherits the previous function's
      // text.
      std::wstring_view meaning;
      // An exact == comparison, so the "[" ending and the letter case must both match
      // TextFunctionNames.
      for (const auto& m : kFunctionMeanings)
        if (m.name == f) meaning = m.text;
      // Stored with the trailing "[", the spelling FindVariable builds for its function
      // comparison.
      v.push_back({std::wstring(f), VariableKind::Function, 0, meaning});
    }
    // Special, reserved and control names come only from this file's tables, so their text is
    // never empty.
    for (const auto& m : kSpecialMeanings) v.push_back({std::wstring(m.name), VariableKind::Special, 0, m.text});
    // Reserved names keep their angle brackets, so FindVariable's Bracketed form matches them.
    for (const auto& m : kReservedMeanings) v.push_back({std::wstring(m.name), VariableKind::Reserved, 0, m.text});
    // Control names go last; they come after every other kind when FindVariable resolves a shared
    // name.
    for (const auto& m : kControlMeanings) v.push_back({std::wstring(m.name), VariableKind::Control, 0, m.text});
    // Moved out as the lambda's result, which initializes the static.
    return v;
  }();
  // The same object on every call, so callers may hold the reference.
  return all;
}

// A linear search over the seventeen sections, comparing names with EqualsNoCase. It returns a
// pointer into kSections, which lives for the program's lifetime.
const Section* FindSection(std::wstring_view name) {
  // Section names are distinct, so the first match is the only match.
  for (const auto& s : kSections)
    if (EqualsNoCase(s.name, name)) return &s;
  // nullptr for names outside the table; FindKey and FindLayout pass that on as nullptr.
  return nullptr;
}

// Finds a key only within the named section. Record and free-key sections give empty groups, so
// FindKey("Registry", ...) always returns nullptr.
const Key* FindKey(std::wstring_view section, std::wstring_view key) {
  const Section* s = FindSection(section);
  // Without this check an unknown section would be dereferenced.
  if (!s) return nullptr;
  // Groups are searched in table order, so with a repeated name the key in the earlier group is
  // returned.
  for (const auto& g : s->groups)
    for (const auto& k : g.keys)
      if (EqualsNoCase(k.name, key)) return &k;
  // nullptr both for an unknown key and for a section that has no groups.
  return nullptr;
}

// Looks up a switch such as "-nosublng". The leading "-" is part of every table name, so
// "nosublng" finds nothing.
const EngineSwitch* FindSwitch(std::wstring_view name) {
  // "-NoStartPage" and "-NoOpenWith" are written in mixed case but compare with EqualsNoCase like
  // the rest.
  for (const auto& s : kSwitches)
    if (EqualsNoCase(s.name, name)) return &s;
  // nullptr for any name that is not in kSwitches.
  return nullptr;
}

// Accepts "AppName", "<AppName>", "GETDIRX" or "GETDIRX[" and returns the entry from Variables().
// Example: "GetDirX" becomes wanted "<GetDirX>", which matches nothing, and function "GetDirX[",
// which matches the function entry through EqualsNoCase.
const Variable* FindVariable(std::wstring_view name) {
  // The bracketed form covers every kind, since functions already ending in "[" pass through
  // Bracketed unchanged.
  const std::wstring wanted = Bracketed(name);
  // A second form made by adding "[", tested only against functions.
  std::wstring function(name);
  // Adds "[" unless present, so "GETDIRX" and "GETDIRX[" both become "GETDIRX["; an empty name
  // becomes "[".
  if (function.empty() || function.back() != L'[') function += L'[';
  // Returns the first hit in Variables() order, so a built-in shadows any later kind with the same
  // name.
  for (const auto& v : Variables())
    if (EqualsNoCase(v.name, wanted) || (v.kind == VariableKind::Function && EqualsNoCase(v.name, function))) return &v;
  // nullptr when neither form matches, including pattern names such as "COMPONENT2".
  return nullptr;
}

// Gives the field layout of a record section. It is nullptr for unknown names and for [License],
// whose entry sets nullptr; [Setup], [GUI] and [Install] leave the layout slot out of their
// initializers.
const RecordLayout* FindLayout(std::wstring_view section) {
  const Section* s = FindSection(section);
  // The pointer is to a namespace-scope constexpr layout, so it never dangles.
  return s ? s->layout : nullptr;
}

// Finds one numbered text such as [Messages] 35. The number is compared first, which skips the
// string comparison for most entries.
const LanguageText* FindLanguageText(std::wstring_view section, int number) {
  // Each pair of section and number appears once in kTexts, so the first match is the only one.
  for (const auto& t : kTexts)
    if (t.number == number && EqualsNoCase(t.section, section)) return &t;
  // nullptr for numbers the table does not list, for example [Messages] 3.
  return nullptr;
}

// Only [Info] id and [Info] lng exist; both the section and the key must match through
// EqualsNoCase.
const LanguageKey* FindLanguageKey(std::wstring_view section, std::wstring_view name) {
  for (const auto& k : kLanguageFileKeys)
    if (EqualsNoCase(k.section, section) && EqualsNoCase(k.name, name)) return &k;
  // nullptr for every other key of a language file.
  return nullptr;
}

// Builds the candidate list for NearestName when a section name is unknown, in table order.
std::vector<std::wstring_view> SectionNames() {
  std::vector<std::wstring_view> names;
  for (const auto& s : kSections) names.push_back(s.name);
  // The views point into string literals, so the vector may outlive this call freely.
  return names;
}

// Lists a section's keys group by group, the same order FindKey searches. It is empty for unknown
// sections and for sections without groups.
std::vector<std::wstring_view> KeyNames(std::wstring_view section) {
  std::vector<std::wstring_view> names;
  // The if with an initializer leaves the vector empty instead of dereferencing nullptr.
  if (const Section* s = FindSection(section))
    for (const auto& g : s->groups)
      for (const auto& k : g.keys) names.push_back(k.name);
  // For [Setup] this includes all thirteen groups, from Product to Updater, in table order.
  return names;
}

// Candidate list of switches for NearestName, in table order.
std::vector<std::wstring_view> SwitchNames() {
  std::vector<std::wstring_view> names;
  for (const auto& s : kSwitches) names.push_back(s.name);
  // The order affects ties in NearestName, where the earlier switch is kept.
  return names;
}

// Edit distance (insertions, deletions, substitutions) after FoldCase on both names. It keeps one
// row of the table, O(|b|) memory. Worked case: "abc" and "abd" give rows [1,0,1,2], [2,1,0,1],
// then [3,2,1,1], so the result is 1.
size_t NameDistance(std::wstring_view a, std::wstring_view b) {
  // Folding first makes "installdir" and "InstallDir" distance 0, which NearestName takes as an
  // exact match.
  const std::wstring x = FoldCase(a), y = FoldCase(b);
  // One row of |b|+1 cells; the previous row is overwritten in place as the loop moves along it.
  std::vector<size_t> row(y.size() + 1);
  // Row 0: turning the empty prefix of a into the first j characters of b costs j insertions.
  for (size_t j = 0; j <= y.size(); ++j) row[j] = j;
  // Each pass turns the row for the prefix of length i-1 into the row for length i. An empty a
  // skips the loop and returns |b|.
  for (size_t i = 1; i <= x.size(); ++i) {
    // diagonal holds the previous row's cell j-1, which the substitution step needs after that
    // cell has been overwritten.
    size_t diagonal = row[0];
    // Column 0 of row i costs i deletions.
    row[0] = i;
    for (size_t j = 1; j <= y.size(); ++j) {
      // Saves the old row[j] before overwriting, so it can become the next column's diagonal.
      const size_t above = row[j];
      // row[j] still holds the cell above (deletion), row[j-1] is already this row's left cell
      // (insertion), and diagonal+0 or +1 is a match or a substitution.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      // Moves the saved cell above into diagonal for column j+1.
      diagonal = above;
    }
  }
  // The last cell of the last row is the distance between the whole names. An empty b returns |a|,
  // because row[0] ends at i.
  return row[y.size()];
}

// Suggests the closest candidate within a limit that grows with the name's length. It returns
// nothing when a candidate matches exactly after folding, when none is close enough, or when the
// list is empty.
std::optional<std::wstring_view> NearestName(std::wstring_view name, std::span<const std::wstring_view> candidates) {
  // The limit is a third of the length, at least 1 and at most 3: "AR" gets 1, "Lang" gets 1,
  // "Instaldir" (9) gets 3 and a 20-letter name also gets 3.
  const size_t limit = std::clamp<size_t>(name.size() / 3, 1, 3);
  // Stays empty unless some candidate comes within the limit.
  std::optional<std::wstring_view> best;
  // Starting at limit+1 lets the strict comparison below accept distances up to the limit itself.
  size_t bestDistance = limit + 1;
  // Candidates are compared in span order, so with equal distances the earlier one wins.
  for (const auto& c : candidates) {
    // One full distance per candidate, costing |name| times |candidate| steps each.
    const size_t d = NameDistance(name, c);
    // An exact match means the name is valid, so nothing is suggested, even if a nearer-looking
    // candidate came earlier.
    if (d == 0) return std::nullopt;
    // Worked case: "Instaldir" against InstallDir gives distance 1 within limit 3, so it becomes
    // the suggestion unless a later candidate matches exactly.
    if (d < bestDistance) {
      best = c;
      bestDistance = d;
    }
  }
  // nullopt when no candidate came within the limit; otherwise the first of the closest
  // candidates.
  return best;
}

}  // namespace ek::schema
