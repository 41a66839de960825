// Language files: the log and message texts, the main-window captions and the
// secondary dialogs' texts.
#include "base/language_files.h"

#include <tuple>
#include <type_traits>

namespace tessary {
namespace {

// The buffer size given to ReadString for every caption, socket item and dialog text; a longer
// text in the language file is cut to it, while message texts use kMessageTextBuffer.
constexpr std::size_t kTextBuffer = 80;

// Each row names the section and key read from the language file, the default text used when the
// key is missing, the menu item that shows the text with its suffix appended, and the button or
// label that shows it alone; an empty object name is skipped. Rows are applied in order, so a
// later row naming the same object replaces an earlier caption, and the About key of AboutMenu
// appears twice to reach both sbAbout and Menu_About.
constexpr CaptionEntry kCaptions[] = {
    {"FileMenu", "File", "文件", "Menu_File", "(&F)", ""},
    {"FileMenu", "Open", "打开", "Menu_File_Open", "(&O)", "sbOpenFile"},
    {"FileMenu", "Save", "保存", "Menu_File_Save", "(&S)", "sbSaveFile"},
    {"FileMenu", "SaveAs", "另存为", "Menu_File_SaveAs", "(&A)", ""},
    {"FileMenu", "FileComb", "文件合并", "Menu_File_MenuMerge", "(&M)", ""},
    {"FileMenu", "Close", "退出", "Menu_File_Exit", "(&E)", ""},
    {"BufferMenu", "Buffer", "缓冲区", "MenuBuffer", "(&B)", ""},
    {"BufferMenu", "Fill", "填充", "MenuBufferFill", "(&I)", "sbBufferFill"},
    {"BufferMenu", "Find", "查找", "MenuBufferFind", "(&F)", ""},
    {"BufferMenu", "FindNext", "查找下一个", "MenuBufferFindNext", "(&N)", ""},
    {"BufferMenu", "Jump", "跳转", "MenuBufferGoto", "(&G)", ""},
    {"ProgramMenu", "Program", "编程操作", "MenuProgram", "(&O)", ""},
    {"ProgramMenu", "Auto", "自动", "MenuAuto", "(&A)", ""},
    {"ProgramMenu", "BtnAuto", "自动", "", "", "sbAuto"},
    {"ProgramMenu", "BlankCheck", "查空", "MenuBlankCheck", "(&B)", ""},
    {"ProgramMenu", "BtnBlankCheck", "查空", "", "", "sbBlankCheck"},
    {"ProgramMenu", "Erase", "擦除", "MenuErase", "(&E)", ""},
    {"ProgramMenu", "BtnErase", "擦除", "", "", "sbErase"},
    {"ProgramMenu", "Write", "写入", "MenuWrite", "(&W)", ""},
    {"ProgramMenu", "BtnWrite", "写入", "", "", "sbWrite"},
    {"ProgramMenu", "Read", "读出", "MenuRead", "(&R)", ""},
    {"ProgramMenu", "BtnRead", "读出", "", "", "sbRead"},
    {"ProgramMenu", "Verify", "校验", "MenuVerify", "(&V)", ""},
    {"ProgramMenu", "BtnVerify", "校验", "", "", "sbVerify"},
    {"ProgramMenu", "Mass", "批量烧录", "MenuMess", "(&M)", ""},
    {"ProgramMenu", "BtnMass", "批量", "", "", "sbMess"},
    {"ProgramMenu", "BtnStop", "停止", "", "", "sbStop"},
    {"AboutMenu", "Device", "设备", "", "", "sbDevInfo"},
    {"AboutMenu", "About", "关于", "", "", "sbAbout"},
    {"ProgramMenu", "ChipCheck", "芯片检测", "MenuChipDetect", "(&D)", ""},
    {"ProgramMenu", "BtnChipCheck", "芯片检测", "", "", "sbChipDetect"},
    {"ProgramMenu", "BtnChipFind", "芯片查找", "", "", "sbChipFind"},
    {"ProgramMenu", "AutoSel", "自动选项", "MenuAutoSel", "(&O)", ""},
    {"ProjectMenu", "Offline", "离线工程", "MenuPrjOffline", "(&S)", ""},
    {"HardMenu", "HardWare", "硬件", "MenuHardWare", "(&H)", ""},
    {"HardMenu", "HardInfo", "硬件信息", "MenuHardInfo", "(&I)", ""},
    {"HardMenu", "FirmUpdate", "固件更新", "MenuFirmUpdate", "(&U)", ""},
    {"HardMenu", "SelfCheck", "自检", "MenuSelfCheck", "(&S)", ""},
    {"LanguageMenu", "Language", "语言", "Menu_Language", "(&L)", ""},
    {"AboutMenu", "About", "关于", "Menu_About", "(&I)", ""},
    {"HelpMenu", "Help", "帮助", "MenuHelp", "(&E)", ""},
    {"ChipInfo", "Chip", "芯片", "", "", "gbChipInfo"},
    {"ChipInfo", "ChipType", "类型：", "", "", "lableChipType"},
    {"ChipInfo", "Manauf", "厂商：", "", "", "lableManauf"},
    {"ChipInfo", "ChipName", "芯片名称：", "", "", "lableChipName"},
    {"ChipInfo", "ChipInfo", "芯片信息", "", "", "gbChipInfoDesc"},
    {"ChipInfo", "Voltage", "芯片电压：", "", "", "ledtChipVoltage"},
    {"ChipInfo", "ChipCap", "容量", "", "", "ledtChipCap"},
    {"ChipInfo", "PageSize", "页大小:", "", "", "ledtPageSize"},
    {"ChipInfo", "OtpSize", "OTP大小:", "", "", "ledtChipOTPSize"},
    {"ChipInfo", "ChipChnTitle", "通道选择：", "", "", "rgbSocketType"},
    {"ProgramMenu", "Stop", "停止", "MenuStop", "(&S)", ""},
    {"ProgramMenu", "BackupFirst", "写入前备份芯片", "MenuBackupFirst", "(&K)", ""},
    // The mass button while mass production runs: not the stop button's
    // caption, so the two buttons never read the same.
    {"ProgramMenu", "BtnMassStop", "停止批量", "", "", "sbMessStop"},
    // The programmer's own settings and the detection preference, which
    // earlier kept their design captions in every language.
    {"ProgramMenu", "ChipDetectAuto", "多个型号具有相同ID时，自动选择第一个芯片", "mmChipDetectAuto",
     "", ""},
    {"ProgramMenu", "ChipDetectManual", "手动确认选择", "mmManuf", "", ""},
    {"ProgramMenu", "SpiSpeed", "修改SPI速度", "mnProgChangeSPISpeed", "", ""},
    {"ProgramMenu", "SpiDma", "SPI 硬件加速", "SPIDMA1", "", ""},
    {"ProgramMenu", "SpiDmaOn", "开启", "mnDMAEnable", "", ""},
    {"ProgramMenu", "SpiDmaOff", "关闭", "mnDMADisable", "", ""},
    {"ProgramMenu", "NandOption", "Nand Flash Opition", "mnNandOption", "", ""},
    {"ProgramMenu", "NandBlockScan", "坏块检测", "mmBlockInit", "", ""},
    {"ProgramMenu", "NandSkipBadBlocks", "自动跳过坏块", "mmIgnoreInvalidBlocks", "", ""},
    {"ProgramMenu", "AddChip", "添加器件", "MenuAddChip", "", ""},
    {"ChipInfo", "ChipTypeHint", "选择芯片型号", "", "", "cmbChipType"},
    {"ChipInfo", "ManufHint", "选择芯片厂商", "", "", "cmbDownChipManuf"},
    {"ChipInfo", "ChipNameHint", "选择芯片型号", "", "", "cmbDownChipName"},
};

// Default texts for the secondary dialogs, found by section and key in ReadDialogText; a pair with
// no row here is read with an empty default.
constexpr DialogTextEntry kDialogTexts[] = {
    {"FileInport", "ODTitle", "选择打开的文件"},
    {"BufferFill", "FillDialogTitle", "缓冲区填充设置"},
    {"BufferFill", "FillStartAddr", "起始地址(HEX):"},
    {"BufferFill", "FillLen", "填充长度(HEX):"},
    {"BufferFill", "FillValue", "填充数值(HEX):"},
    {"BufferFill", "FillRandom", "随机填充"},
    {"BufferFind", "BufferFindTitle", "查找缓冲区"},
    {"BufferFind", "BufferFindValue", "查找内容(HEX):"},
    {"BufferJump", "BufferJumpTitle", "缓冲区跳转"},
    {"BufferJump", "BufferJumpAddr", "跳转地址(HEX):"},
    {"BufferJump", "BufferCurrentAddr", "当前地址(HEX):"},
    {"FirmUpdate", "FirmPageTitle", "固件版本更新"},
    {"FirmUpdate", "StartButton", "启动更新"},
    {"AboutMenu", "About", "关于"},
    {"HardInfo", "HardInfoTitle", "硬件信息"},
    {"HardInfo", "HardVersion", "硬件版本："},
    {"HardInfo", "SoftWareVersion", "固件版本："},
    {"HardInfo", "DevSN", "序列号："},
    {"HardInfo", "DevName", "设备名："},
    {"AutoSel", "AutoSelTitle", "自动选项"},
    {"AutoSel", "AutoSelIDCheck", "ID校验"},
    {"AutoSel", "AutoSelErase", "擦除"},
    {"AutoSel", "AutoSelWrite", "写入"},
    {"AutoSel", "AutoSelVerify", "校验"},
    // The offline project window (captions, status texts and messages).
    {"OfflinePrj", "Caption", "离线工程"},
    {"OfflinePrj", "EditPage", "离线工程编辑"},
    {"OfflinePrj", "ChooseDataFile", "选择数据文件"},
    {"OfflinePrj", "OperationGroup", "操作设定"},
    {"OfflinePrj", "IdCheck", "ID检查"},
    {"OfflinePrj", "Erase", "擦除"},
    {"OfflinePrj", "BlankCheck", "查空"},
    {"OfflinePrj", "Write", "写入"},
    {"OfflinePrj", "Verify", "校验"},
    {"OfflinePrj", "DownMethod", "下载方式"},
    {"OfflinePrj", "MethodManual", "手动"},
    {"OfflinePrj", "MethodAuto", "自动"},
    {"OfflinePrj", "MethodMachine", "机台烧录"},
    {"OfflinePrj", "LimitRuns", "限制次数"},
    {"OfflinePrj", "DownloadButton", "下载当前工程"},
    {"OfflinePrj", "NoFileYet", "文件名:文件待选择."},
    {"OfflinePrj", "ChooseChip", "请选择芯片名称！"},
    {"OfflinePrj", "ChooseDataFirst", "请先选择数据文件，然后再下载."},
    {"OfflinePrj", "VerifyFailed", "校验错误，请重试."},
    {"OfflinePrj", "WriteFailed", "写入错误，请重试."},
    {"OfflinePrj", "DataUnreadable", "数据文件无法读取，请重新选择."},
    {"OfflinePrj", "DataTooLarge", "数据文件大于编程器的16MB存储，未下载."},
    {"OfflinePrj", "DataChanged", "数据文件在选择后已改变，请重新选择."},
    {"OfflinePrj", "ProjectNotWritten", "工程文件无法写入，未下载."},
    {"OfflinePrj", "ProjectTooLong", "工程文件超过512字节，请缩短名称."},
    {"OfflinePrj", "ProjectNotAnswered", "工程文件下载错误，编程器没有应答."},
    {"OfflinePrj", "NotSkar", "只有Skar编程器可以存储离线工程."},
    {"OfflinePrj", "Downloaded", "工程下载完成，校验成功."},
    {"OfflinePrj", "StepProject", "工程文件下载"},
    {"OfflinePrj", "StateDownloadError", "下载错误"},
    {"OfflinePrj", "StateDownloadSuccess", "下载成功"},
    {"OfflinePrj", "StepData", "数据文件下载"},
    {"OfflinePrj", "StateDataStarting", "下载中，0%"},
    {"OfflinePrj", "StepWrite", "板载存储擦除&写入"},
    {"OfflinePrj", "StateWriteDone", "擦除&写入完成"},
    {"OfflinePrj", "StateWriteError", "写入错误"},
    {"OfflinePrj", "StepVerify", "数据文件校验"},
    {"OfflinePrj", "StateVerifyDone", "校验成功"},
    {"OfflinePrj", "StateVerifyError", "校验错误"},
};

// The number of keys, taken at compile time from the type LanguageKeys() returns, so ReadOrder has
// exactly one slot per key.
constexpr std::size_t kKeyCount =
    std::tuple_size_v<std::remove_cvref_t<decltype(LanguageKeys())>>;

// Indices into LanguageKeys() in the order the texts are read: the title,
// the buttons, the operation log texts, the connection texts, then the
// failure texts after them in the table.
constexpr std::array<std::size_t, kKeyCount> ReadOrder() {
  // The first three groups hold 4, 40 and 5 indices, covering 0 to 48 once each, and the last loop
  // adds 49 up to kKeyCount minus one; with 60 keys it adds 11 and all 60 slots are filled, each
  // index exactly once. The layout needs at least 49 keys.
  std::array<std::size_t, kKeyCount> order{};
  std::size_t n = 0;
  for (std::size_t i = 0; i <= 3; ++i) order[n++] = i;
  for (std::size_t i = 9; i <= 48; ++i) order[n++] = i;
  // Keys 7 and 8 are read before 4, 5 and 6, and all five come after 9 to 48.
  for (std::size_t i : {7, 8, 4, 5, 6}) order[n++] = i;
  for (std::size_t i = 49; i < kKeyCount; ++i) order[n++] = i;
  return order;
}

}  // namespace

// Any code other than the two Chinese ones, a missing or damaged setting included, opens EN.ini.
std::filesystem::path LanguageFilePath(const std::filesystem::path& program_dir,
                                       std::int32_t language) {
  // The English case only breaks, so the return after the switch covers it and every path ends in
  // a return.
  switch (LanguageItemFor(language)) {
    case LanguageMenuItem::SimplifiedChinese:
      // Only the path is built; nothing here checks that the file exists.
      return program_dir / "CN.ini";
    case LanguageMenuItem::TraditionalChinese:
      return program_dir / "TC.ini";
    case LanguageMenuItem::English:
      break;
  }
  return program_dir / "EN.ini";
}

// Unrecognised codes fall to English, so only three items ever reach the switches in this file.
LanguageMenuItem LanguageItemFor(std::int32_t language) {
  if (language == kLanguageSimplifiedChinese) return LanguageMenuItem::SimplifiedChinese;
  if (language == kLanguageTraditionalChinese) return LanguageMenuItem::TraditionalChinese;
  return LanguageMenuItem::English;
}

// Inverse of LanguageItemFor for its three items, so a stored code that LanguageItemFor does not
// recognise comes back as kLanguageEnglish.
std::int32_t LanguageCodeOf(LanguageMenuItem item) {
  switch (item) {
    case LanguageMenuItem::SimplifiedChinese:
      return kLanguageSimplifiedChinese;
    case LanguageMenuItem::TraditionalChinese:
      return kLanguageTraditionalChinese;
    case LanguageMenuItem::English:
      break;
  }
  return kLanguageEnglish;
}

// Object names of the language menu entries; English again takes the fall-through.
std::string_view LanguageMenuObjectName(LanguageMenuItem item) {
  switch (item) {
    case LanguageMenuItem::SimplifiedChinese:
      return "Menu_Settings_Lang_CN";
    case LanguageMenuItem::TraditionalChinese:
      return "Menu_Settings_Lang_TC";
    case LanguageMenuItem::English:
      break;
  }
  return "Menu_Settings_Lang_EN";
}

void LoadLanguageTexts(const ProfileFile& profile, Dev_Language_Struct& texts,
                       const std::string& app_version) {
  // A default-constructed record supplies each key's fallback, so a key missing from the file gets
  // the built-in text rather than whatever the previous language left in texts.
  const Dev_Language_Struct defaults;
  const auto& keys = LanguageKeys();
  // Keys are read in ReadOrder's sequence, not in the table's.
  for (std::size_t index : ReadOrder()) {
    const LanguageKey& entry = keys[index];
    // entry.field is a pointer to a member of Dev_Language_Struct, so this one assignment fills
    // whichever field the key names, with that key's section and buffer size.
    texts.*entry.field =
        profile.ReadString(entry.section, entry.key, defaults.*entry.field, entry.buffer_size);
  }
  // The version is appended after reading and never read from the file; with app_version 1.2, a
  // stored Tool becomes Tool followed by two spaces and 1.2.
  texts.MainSoftWareInfo += "  " + app_version;
}

// A view of the table itself; the table has static storage, so the span stays valid for the whole
// run.
std::span<const CaptionEntry> MainWindowCaptionTable() { return kCaptions; }

// An object that no row names gets an empty caption.
std::string MainWindowCaptions::Caption(std::string_view object) const {
  // captions.find takes the string_view directly, without building a std::string.
  const auto found = captions.find(object);
  return found == captions.end() ? std::string() : found->second;
}

MainWindowCaptions ComputeMainWindowCaptions(const ProfileFile& profile) {
  MainWindowCaptions result;
  for (const CaptionEntry& entry : kCaptions) {
    // Every row is read from the file, even when another row has the same section and key.
    const std::string text =
        profile.ReadString(entry.section, entry.key, entry.default_text, kTextBuffer);
    // The menu item gets the suffix: a stored File under FileMenu gives Menu_File the caption
    // File(&F), while a row such as BtnAuto, with only a plain object, sets just sbAuto.
    if (!entry.menu.empty())
      result.captions[std::string(entry.menu)] = text + std::string(entry.suffix);
    // The plain object gets the text without the suffix, so the sbOpenFile button and the
    // Menu_File_Open item share one read but differ in caption.
    if (!entry.plain.empty()) result.captions[std::string(entry.plain)] = text;
  }
  // Each socket item reads its own key from kSocketItemSection, all with the same default, and
  // lands at the index its key has in kSocketItemKeys.
  for (std::size_t i = 0; i < kSocketItemKeys.size(); ++i) {
    result.socket_items[i] =
        profile.ReadString(kSocketItemSection, kSocketItemKeys[i], kSocketItemDefault, kTextBuffer);
  }
  return result;
}

// As with the caption table, a span over the static table.
std::span<const DialogTextEntry> DialogTextTable() { return kDialogTexts; }

// The firmware update window's messages for its failure paths.
constexpr DialogTextEntry kMessageTexts[] = {
    {"FirmUpdate", "VersionUnreadable", "（文件名中的版本号无法识别，已跳过）"},
    {"FirmUpdate", "RunningVersionUnknown",
     "无法识别设备的固件版本号，请勾选“已处于BOOT模式，直接更新”并手动选择升级包."},
    {"FirmUpdate", "PackageUnreadable", "升级文件包无法读取："},
    {"FirmUpdate", "PackageTooShort", "文件太短，不是升级文件包."},
    {"FirmUpdate", "PackageUnknownFormat", "文件头格式不符."},
    {"FirmUpdate", "PackageDirectoryCut", "目录不完整，找不到iap.bin."},
    {"FirmUpdate", "PackageNoImage", "文件包中没有iap.bin."},
    {"FirmUpdate", "PackageImageEmpty", "iap.bin为空."},
    {"FirmUpdate", "PackageImageOutside", "iap.bin超出文件末尾，文件不完整."},
    {"FirmUpdate", "BlockUnanswered", "固件数据块多次发送无应答，更新已中止."},
    {"FirmUpdate", "LinkLost", "更新过程中设备断开连接，更新已中止."},
    {"FirmUpdate", "CheckRejected", "固件校验失败，编程器未接受该固件."},
    {"FirmUpdate", "CheckUnanswered", "固件校验无应答，更新未完成."},
    {"FirmUpdate", "NotBack", "编程器未以新固件重新连接，请重新插拔编程器后查看版本."},
    {"FirmUpdate", "RetryAdvice",
     "更新失败！编程器停留在Boot模式，请勾选“已处于BOOT模式，直接更新”，手动选择升级包后重试."},
    {"FirmUpdate", "NoPackages", "IAP文件夹下，没有找到升级文件包，请确认！"},
    {"FirmUpdate", "NoneNewer", "IAP文件夹下，没有找到可用的升级文件包，请确认！"},
    {"FirmUpdate", "FormatBad", "IAP文件格式异常，请确认！"},
    {"FirmUpdate", "DemoRefused", "演示固件包只用于模拟编程器，不能写入真实的编程器："},
    {"FirmUpdate", "FileLabel", "File："},
    {"FirmUpdate", "Preparing", ",更新准备中，请稍等..."},
    {"FirmUpdate", "BootStarting", "Boot程序启动中，请稍等..."},
    {"FirmUpdate", "BootEntered", "已进入Boot模式！"},
    {"FirmUpdate", "Downloading", ",系统包下载中，请稍等..."},
    {"FirmUpdate", "Written", "系统烧写完成，共耗时"},
    {"FirmUpdate", "WaitingRestart", "等待系统重启中，请稍等."},
    {"FirmUpdate", "AppEntered", "已进入APP程序！"},
    {"FirmUpdate", "Finished", "更新完成，即将关闭更新页面，进入主界面."},
    {"FirmUpdate", "PanelFailed", "下载失败"},
    {"FirmUpdate", "PanelLinkTitle", "设备连接:"},
    {"FirmUpdate", "PanelNotLinked", "未连接，请确认！"},
    {"FirmUpdate", "PanelCheckTitle", "IAP校验"},
    {"FirmUpdate", "PanelCheckError", "校验错误"},
    {"FirmUpdate", "PanelDownloadTitle", "IAP下载"},
    {"FirmUpdate", "PanelDownloaded", "下载成功"},
    {"FirmUpdate", "BootReady", "已处于BOOT模式，直接更新"},
    {"FirmUpdate", "PowerWarning", "注意：程序更新过程中，务必不能断电！否则，烧录器可能有不可逆损坏。    "},
    {"StartUp", "CatalogueMissing", ">>> 数据库文件 "},
    {"StartUp", "CatalogueMissingEnd", "不存在！"},
    {"FirmUpdate", "ManualTitle",
     "请手动选择您要升级的固件包,务必选择正确的升级包，否则可能出现不可逆的损坏."},
};

// A span over the static message table.
std::span<const DialogTextEntry> MessageTextTable() { return kMessageTexts; }

std::string ReadMessageText(const ProfileFile& profile, std::string_view section,
                            std::string_view key) {
  // The whole table is scanned and the last matching row wins; a pair with no row is read with an
  // empty default, so ReadMessageText for AboutMenu and About reads with an empty default even
  // though kDialogTexts has that row.
  std::string_view default_text;
  for (const DialogTextEntry& entry : kMessageTexts) {
    if (entry.section == section && entry.key == key) default_text = entry.default_text;
  }
  // Messages are read with kMessageTextBuffer rather than kTextBuffer.
  return profile.ReadString(section, key, default_text, kMessageTextBuffer);
}

std::string ReadDialogText(const ProfileFile& profile, std::string_view section,
                           std::string_view key, std::string_view default_text) {
  // The caller's default is used as given, and the dialog table is not consulted.
  return profile.ReadString(section, key, default_text, kTextBuffer);
}

std::string ReadDialogText(const ProfileFile& profile, std::string_view section,
                           std::string_view key) {
  // Same lookup as in ReadMessageText but over the dialog table: the last match wins and an absent
  // pair gets an empty default, all read with kTextBuffer.
  std::string_view default_text;
  for (const DialogTextEntry& entry : kDialogTexts) {
    if (entry.section == section && entry.key == key) default_text = entry.default_text;
  }
  return ReadDialogText(profile, section, key, default_text);
}

}  // namespace tessary
