// The log and message texts of the current language, with the built-in
// Simplified Chinese defaults used when a language file or key is missing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tessary {

// Language codes as stored in the settings and sent to the programmer.
inline constexpr std::int32_t kLanguageSimplifiedChinese = 0;
// One of the three language codes. Each must keep its number, because a setting saved under one
// value would be read as another language after a renumbering.
inline constexpr std::int32_t kLanguageTraditionalChinese = 1;
// The codes run 0, 1, 2 with no gaps. A stored number outside that range matches none of these
// constants.
inline constexpr std::int32_t kLanguageEnglish = 2;

// Holds one std::string per text, and a default-constructed object already holds the built-in
// texts. The table in LanguageKeys reaches each field through a member pointer. A loop over that
// table can therefore replace only the fields it lists, and a field without an entry keeps its
// default.
struct Dev_Language_Struct {
  // The only built-in default that is not Chinese. It is read from section Setting rather than
  // Log, into an 80-byte buffer, so a replacement from a language file keeps at most 79 bytes.
  std::string MainSoftWareInfo = "Halvern Tessary Series Programmer";
  // This text and the next two are read from section Button, each with an 80-byte buffer. Button
  // captions in a language file are therefore limited to 79 bytes.
  std::string OK = "确定";
  std::string Cancel = "取消";
  std::string Select = "选择";
  // From here through LogChipMassAutoStop every text is read from section Log. All use an 80-byte
  // buffer except LogChipSelect and the three batch texts, which get 120.
  std::string DevConStaOnline = "设备已连接";
  std::string DevConStaOffline = "设备离线";
  std::string DevConVersion = "设备版本:";
  std::string DevConLogDevice = "检测到编程器，型号：";
  std::string DevConLogSN = "产品序列号：";
  std::string LogStaSuccess = "成功！";
  std::string LogStaError = "错误！";
  std::string LogOperatTimeTitle = "共耗时";
  std::string LogOperatTime = "秒";
  // A separate key from LogFileOpened further down. The two are looked up in different sections
  // (Log and HostLog), so a language file must supply each one on its own.
  std::string LogFileOpen = "打开文件，文件名：";
  std::string LogFileSave = "保存文件，文件名：";
  std::string LogFileSaveAs = "文件另存为：";
  std::string LogChipCheckOK = "检测芯片，芯片名为：";
  std::string LogChipCheckCommError = "检测芯片，通讯错误.";
  std::string LogChipCheckError = "检测芯片，未检测到芯片.";
  std::string LogChipErase = "擦除芯片";
  std::string LogChipEraseChipErr = "擦除错误！请先选择芯片型号！";
  std::string LogChipEraseCommError = "擦除通讯错误，请重试.";
  // Ends with the same words as LogOperatTimeTitle but is its own field and key. Translating one
  // leaves the other as it was.
  std::string LogChipEraseSuccess = "擦除成功.共耗时";
  std::string LogChipWrite = "写入芯片";
  std::string LogChipWriteChipErr = "写入错误！请先选择芯片型号！";
  std::string LogChipWriteCommError = "写入通讯错误，请重试.";
  std::string LogChipWriteFileError = "写入芯片，错误！请先打开一个文件！";
  std::string LogChipWriteFileName = "写入芯片，文件名：";
  std::string LogChipWriteFileLen = "写入长度：";
  std::string LogChipWriteSuccess = "写入成功.共耗时";
  std::string LogChipReadChip = "读取芯片";
  std::string LogChipReadSuccess = "读取芯片，成功！共耗时";
  std::string LogChipReadError = "读取错误，请重试！";
  std::string LogChipVerifyChip = "校验芯片";
  std::string LogChipVerifySuccess = "校验芯片，成功！共耗时";
  std::string LogChipVerifyError = "校验错误，请重试！";
  std::string LogChipBankCheck = "查空操作.";
  std::string LogChipBankTrue = "该芯片是空的，可以直接写入.";
  std::string LogChipBankFalse = "该芯片不是空的，请擦除后再写入.";
  std::string LogChipDetect = "检测并识别到芯片，型号：";
  // Gets a 120-byte buffer in the table, unlike its neighbours at 80, so a translated value may
  // run to 119 bytes.
  std::string LogChipSelect = "手动选择芯片成功，型号：";
  std::string LogChipDetectCapcity = "容量：";
  std::string LogChipDetectID = "芯片ID：";
  std::string LogChipDetectUnknown = "检测到芯片，但未识别出芯片型号.芯片ID：";
  std::string LogChipDetectError = "芯片检测异常.";
  std::string LogChipDetectNULL = "未检测到芯片.";
  // This text and the next two also get 120-byte buffers, the largest in section Log.
  std::string LogChipMassStart = "批量烧录开始，请点击”停止“按钮，将在本次烧录完成后停止.";
  std::string LogChipMassStop = "批量烧录已停止.";
  // The number of seconds written here is a fixed part of the string. Nothing in this header ties
  // it to a timeout in code, so it changes only when the text itself is edited.
  std::string LogChipMassAutoStop = "30秒内没有检测到新拍呢，已自动停止了批量烧录.";
  // Failures the program reports beyond the texts above: a write or erase
  // block the programmer did not take, an operation refused while another
  // runs, and why a programmer on the bus could not be opened.
  std::string LogNoRoomForData = "写入失败！芯片的好块容纳不下全部数据.";
  // Every text from LogNoRoomForData down to the end of the struct is read from section HostLog
  // with a 160-byte buffer. A translated value therefore keeps at most 159 bytes.
  std::string LogBlockNotTaken = "写入失败！编程器没有接收数据块.";
  std::string LogEraseNotTaken = "擦除失败！编程器没有接收擦除命令.";
  std::string LogOperationRunning = "另一个操作正在进行，请等待它结束或按停止.";
  std::string LogBufferBusy = "编程操作进行中，缓冲区不能更改，请等待它结束或按停止.";
  // The buffer limit applies only to values read from a language file. This built-in default is a
  // plain std::string with no such limit, so it may be longer than any replacement the file could
  // supply.
  std::string LogUsbAccessDenied = "找到编程器，但没有权限打开它（请按README安装udev规则，然后重新插入编程器）";
  std::string LogUsbBusy = "找到编程器，但它正被其他程序或驱动占用";
  std::string LogUsbDisconnected = "编程器在打开过程中离开了USB总线";
  std::string LogUsbNoEndpoints = "该USB设备没有编程器的批量输入和输出端点";
  std::string LogUsbUnavailable = "无法访问USB（USB库未能启动）";
  std::string LogUsbError = "找到编程器，但打开时发生USB错误";
  // File faults the window reports; the detail (file name, line, what the
  // system said) follows the text.
  std::string LogFileNotLoaded = "文件未载入，缓冲区保持不变：";
  // One of the file-fault texts that the preceding comment says are followed by a detail. Because
  // the detail is added after the text, a translation should keep any closing colon.
  std::string LogBufferNotSaved = "缓冲区未保存：";
  std::string LogOldFileKept = "；原有文件保持不变.";
  // The limits spelled out in this default are literal text. Nothing here links them to a search
  // limit in code, so they must be edited by hand if that limit changes.
  std::string LogFindTooLong = "查找内容过长：最多可查找512个数字（256字节），已输入数字个数：";
  std::string LogFindNotHex = "不是十六进制字节序列，请输入成对的0-9或A-F数字，例如55AA：";
  std::string LogRecordNotWritten = "生产记录写入失败，文件：";
  std::string LogCatalogueCopied = "芯片数据库已复制到用户目录：";
  std::string LogCatalogueUpgraded = "芯片数据库已升级：";
  std::string LogUserChipsKept = "，保留的用户芯片数：";
  std::string LogHexOutsideImage = "数据记录超出了映像范围：";
  std::string LogHexRecordCutShort = "记录不完整：";
  std::string LogHexRecordLengthWrong = "记录长度与其字节数不符：";
  std::string LogHexNotHexadecimal = "记录中含有非十六进制字符：";
  std::string LogHexBadChecksum = "记录校验和错误：";
  std::string LogHexNoEndRecord = "文件缺少结束记录：";
  std::string LogImageEmpty = "文件中没有可载入的数据：";
  // In the table this entry comes after LogHexGapsOrOverlaps, the reverse of the field order. Each
  // entry names its field by member pointer, so table order does not have to follow field order.
  std::string LogHexOverlapsDiffer = "数据记录相互重叠且数值不同，映像取后一条记录的数据，首个地址：";
  // A single literal continued on the next source line. It remains one text under one key in the
  // table.
  std::string LogHexGapsOrOverlaps =
      "数据记录不连续或相互重叠：映像延伸到写入的最高字节，未写入处为0xFF：";
  std::string LogOutputFolder = "该名称是一个文件夹：";
  std::string LogOutputNotAFile = "该名称不是本程序可写入的文件：";
  std::string LogOutputReadOnly = "文件为只读，请改为可写或另选文件名：";
  std::string LogOutputNotWritable = "无权写入该文件，请改为可写或另选文件名：";
  std::string LogOutputFifoWithoutReader = "该管道(FIFO)没有程序在读取：";
  // Last of the file-fault texts. Like them, it is read from HostLog with the 160-byte buffer.
  std::string LogCatalogueUnreadable = "芯片数据库无法读取：";
  // Why a chip operation did not run or did not finish.
  std::string LogOperationStopped = "操作已停止，芯片未完成.";
  std::string LogNoDataToWrite = "没有可写入的数据：数据文件为空.";
  std::string LogDataBeyondChip = "数据超出芯片范围：起始地址加数据长度大于芯片容量.";
  std::string LogNandStartNotPage = "NAND芯片的起始地址必须是页大小的整数倍.";
  std::string LogBadBlockScanFailed = "坏块检测失败，编程器没有应答，操作已停止.";
  // CH1 and CH2 are fixed words inside the default string. They change only if a language file
  // replaces the whole value.
  std::string LogSocketsOneByOne = "两个插座中芯片的坏块不同，依次处理CH1和CH2.";
  // The first half of a two-part message. LogChipIdExpected begins with a comma that joins on to
  // whatever follows this text, so a translation of the pair must keep the two halves consistent.
  std::string LogChipIdMismatch = "ID校验错误！插座中芯片的ID：";
  std::string LogChipIdExpected = "，所选芯片的ID：";
  std::string LogChipIdUnread = "ID校验错误！编程器没有返回芯片ID.";
  // A window label rather than a log line. It still sits in section HostLog with the 160-byte
  // buffer like the log texts around it.
  std::string StartAddressPanel = "起始地址：";
  std::string LogSocketQueryFailed = "插座状态查询失败：编程器没有有效应答，请重试.";
  // The questions before a chip is changed, what the buffer holds, the
  // backup before a change and the log's own menu.
  std::string AskTitle = "请确认";
  // The confirmation texts share section HostLog and the 159-byte limit on translated values with
  // the log texts.
  std::string AskErase = "擦除芯片？";
  std::string AskWrite = "写入芯片？";
  std::string AskAuto = "按自动选项编程芯片？";
  std::string AskDownload = "下载离线工程到编程器？";
  std::string AskFirmware = "更新编程器固件？";
  std::string AskChip = "芯片：";
  std::string AskSocket = "烧录座：";
  std::string AskFile = "文件：";
  std::string AskDontAskAgain = "不再询问";
  // The 0xFF in this default is literal text shown to the user and is not computed from any fill
  // value.
  std::string BufferBlank = "空缓冲区(全部0xFF)";
  std::string BufferFromChip = "从芯片读出：";
  std::string BufferModified = "(已修改)";
  std::string LogChangeCancelled = "未执行：";
  std::string LogBufferCut = "缓冲区已截断为新芯片的容量，字节数：";
  std::string AskCutBuffer = "缓冲区中的数据超出所选芯片的容量，更换芯片将截断这些数据。继续？";
  std::string LogChipKept = "未更换芯片，缓冲区保持不变，芯片仍为：";
  std::string LogBackupDone = "已备份芯片到：";
  std::string LogBackupFailed = "备份失败，芯片未被擦除或写入：";
  std::string AskClearLog = "清除日志中的全部内容？";
  std::string LogMenuClear = "清除日志";
  std::string LogMenuSave = "保存为文本...";
  std::string LogSaved = "日志已保存：";
  std::string LogNotSaved = "日志无法保存：";
  std::string LogFindNothing = "缓冲区中未找到：";
  std::string LogProgrammerNoAnswer = "编程器没有应答固件版本查询，请拔下后重新插上再试.";
  std::string LogEraseTimedOut = "擦除超时：编程器在规定时间内没有报告擦除完成.";
  // Ends with the same words as LogChipEraseSuccess, but it is read from HostLog with a 160-byte
  // buffer, while the success text comes from Log with 80.
  std::string LogChipEraseFailed = "擦除失败.共耗时";
  // Named like the DevConSta texts at the top of the struct, but read from section HostLog, not
  // Log. A language file that lists it under Log would not replace it.
  std::string DevConStaBootLoader = "设备等待固件升级";
  std::string LogBootLoaderWaiting = "编程器处于引导程序(升级)模式：请先升级固件，再操作芯片.";
  // This text and the next two each end in 0x, so whatever follows each one reads as a hexadecimal
  // number. A translation has to keep that ending.
  std::string VerifyBoxFirstDiff = "校验错误！首个不同字节的地址：0x";
  std::string VerifyBoxChipValue = "，芯片中：0x";
  std::string VerifyBoxBufferValue = "，缓冲区中：0x";
  // Log lines and window texts that were built into the program in Chinese
  // only.
  std::string LogVerifyReminder = "请使用效验功能检查数据写入是否正确！";
  std::string Log24SeriesDetected = "检测到24 EEPROM型号芯片，但未确定芯片名称，请手动选择.";
  std::string LogNandScanStart = "Nand Flash 坏块信息初始化...";
  // Starts with a space, and so does LogNandGoodCount. The space is part of the default value
  // itself.
  std::string LogNandBlockCount = " Nand Flash的总Block数为 ";
  std::string LogNandGoodCount = " 其中，可以正常使用的Block数为 ";
  // A different key from LogFileOpen near the top, so a language file must translate both if both
  // are to change.
  std::string LogFileOpened = "打开文件:";
  std::string LogBufferSavedTo = "保存缓存区到文件：";
  // One half of a pair with LogFilesDroppedCount. The two are separate keys, so a file can
  // translate one and leave the other at its default.
  std::string LogFilesDropped = "拖拽进来";
  std::string LogFilesDroppedCount = "个文件";
  // Ends in 0x like LogJumpTooFar below, so what follows it reads as a hexadecimal address.
  std::string LogStartBeyondChip = "起始地址大于了芯片的容量，请确认！0x";
  std::string LogJumpTooFar = "缓存区地址跳转，跳转地址过大！0x";
  std::string LogImportTooLong = "文件长度超过了芯片容量，超出部分将被忽略，注意确认！";
  std::string LogNoChipInserted = "没有芯片放入，请确认！";
  std::string LogOneSocketOnly = "只检测到一个通道中有芯片，请确认！或者切换到普通模式烧录！";
  std::string LogEraseFinishesFirst = "芯片正在擦除中，为了保证芯片安全，将在擦除完成后，停止本次操作.";
  std::string ChipSearchFound = "共搜索到";
  std::string ChipSearchFoundCount = "个结果.";
  std::string SaveDialogTitle = "保存缓存区";
  std::string ImportDialogCaption = "文件导入缓存区编辑";
  std::string ImportStartLabel = "缓存区起始地址(HEX):";
  // Its default is an identifier rather than Chinese text, unlike the other dialog titles in this
  // group.
  std::string ChipFindTitle = "frmChipFind";
  std::string ChipFindNameLabel = "芯片名称：";
  std::string ChipFindHint = "输入完整或者部分芯片名称，按回车键进行搜索.";
  std::string ChipFindColumnName = "芯片名称";
  std::string ChipFindColumnCapacity = "容量";
  std::string ChipFindColumnManufacturer = "厂商";
  std::string ChipFindColumnType = "类型";
  std::string MergeCaption = "文件合并";
  // First of four column headers. Each is its own key, so a language file must supply all four to
  // translate the whole header row.
  std::string MergeColumnNumber = "序号";
  std::string MergeColumnFile = "文件名";
  std::string MergeColumnStart = "起始地址(H)";
  std::string MergeColumnEnd = "结束地址(H)";
  std::string MergeAddFile = "添加文件";
  std::string MergeDeleteFile = "删除文件";
  std::string MergeMergeFiles = "合并文件";
  std::string MergeFillLabel = "填充 (H) ：";
  std::string MergeSaveTitle = "保存合并后的文件";
  std::string MergeTooFewFiles = "添加的文件个数少于两个，无法合并！";
  std::string MergeFillFormatError = "空白区域填充数据格式错误！";
  std::string MergeOverlapWarning = "文件的起始位置比较小，会覆盖前面的文件，请确认！";
  std::string MergeDone = "文件合并完成！";
  std::string FillRandomShort = "随机";
  std::string LogChipTakenOut = "芯片在操作中被取出，本片计为失败.";
  std::string LogSerialOutsideData = "序列号不在数据范围内，未开始烧录：地址";
  std::string LogSerialOutsideChip = "序列号超出芯片容量，未开始烧录：地址";
  // The widths 1, 2 and 4 written here are plain text. This header neither checks them nor derives
  // them from anywhere.
  std::string LogSerialBadWidth = "序列号宽度必须是1、2或4字节，未开始烧录：";
  std::string LogSerialTooWide = "序列号数值超出其宽度，未开始烧录：";
  std::string LogSerialOneSocket = "写入序列号时每次只能烧录一个插座，未开始烧录.";
  std::string LogSerialWritten = "序列号：";
  std::string LogSerialNotKept = "下一个序列号未能保存到设置文件：";
  std::string LogRecordServerUnreachable = "记录服务器无法连接，本片及以后的记录暂存于：";
  std::string LogRecordSpoolSent = "记录服务器已恢复，暂存的记录已全部发送，条数：";
  // The last field. A new text added after it needs its own table entry, and the array size in
  // LanguageKeys must grow by one to hold it.
  std::string LogFileLoadedPartly = "文件未能读完，缓冲区只含其开头部分：";
};

// Where each text lives in a language file, and the buffer its value is
// read into (a longer value is cut to one byte less).
struct LanguageKey {
  // Name of the section where the value is looked up. The table uses only Setting, Button, Log and
  // HostLog.
  const char* section;
  // Key inside that section. In the table each key is spelled the same as the member it fills, so
  // a language file uses the field names as keys.
  const char* key;
  // Pointer to the std::string member that receives the value, applied to an object as
  // texts.*field. This lets one loop fill every listed field without naming any of them.
  std::string Dev_Language_Struct::*field;
  // Size in bytes including the terminating byte: 80 keeps at most 79 bytes of text and 160 keeps
  // 159. The limit counts bytes, not characters, so a text in a multi-byte encoding fits fewer
  // characters than the number suggests.
  std::size_t buffer_size;
};

// Returns the single key table. Since this is an inline function in a header, every translation
// unit shares the same static array, and the returned reference stays valid until the program
// ends.
inline const std::array<LanguageKey, 181>& LanguageKeys() {
  // Built on the first call only, and C++ runs that first initialization once even when threads
  // race to call. The size 181 must match the entries: more initializers than the size fail to
  // compile. Fewer leave the trailing elements with a null section, key and member pointer and a
  // buffer size of 0.
  static const std::array<LanguageKey, 181> keys = {{
      {"Setting", "MainSoftWareInfo", &Dev_Language_Struct::MainSoftWareInfo, 80},
      {"Button", "OK", &Dev_Language_Struct::OK, 80},
      {"Button", "Cancel", &Dev_Language_Struct::Cancel, 80},
      {"Button", "Select", &Dev_Language_Struct::Select, 80},
      {"Log", "DevConStaOnline", &Dev_Language_Struct::DevConStaOnline, 80},
      {"Log", "DevConStaOffline", &Dev_Language_Struct::DevConStaOffline, 80},
      {"Log", "DevConVersion", &Dev_Language_Struct::DevConVersion, 80},
      {"Log", "DevConLogDevice", &Dev_Language_Struct::DevConLogDevice, 80},
      {"Log", "DevConLogSN", &Dev_Language_Struct::DevConLogSN, 80},
      {"Log", "LogStaSuccess", &Dev_Language_Struct::LogStaSuccess, 80},
      {"Log", "LogStaError", &Dev_Language_Struct::LogStaError, 80},
      {"Log", "LogOperatTimeTitle", &Dev_Language_Struct::LogOperatTimeTitle, 80},
      {"Log", "LogOperatTime", &Dev_Language_Struct::LogOperatTime, 80},
      {"Log", "LogFileOpen", &Dev_Language_Struct::LogFileOpen, 80},
      {"Log", "LogFileSave", &Dev_Language_Struct::LogFileSave, 80},
      {"Log", "LogFileSaveAs", &Dev_Language_Struct::LogFileSaveAs, 80},
      {"Log", "LogChipCheckOK", &Dev_Language_Struct::LogChipCheckOK, 80},
      {"Log", "LogChipCheckCommError", &Dev_Language_Struct::LogChipCheckCommError, 80},
      {"Log", "LogChipCheckError", &Dev_Language_Struct::LogChipCheckError, 80},
      {"Log", "LogChipErase", &Dev_Language_Struct::LogChipErase, 80},
      {"Log", "LogChipEraseChipErr", &Dev_Language_Struct::LogChipEraseChipErr, 80},
      {"Log", "LogChipEraseCommError", &Dev_Language_Struct::LogChipEraseCommError, 80},
      {"Log", "LogChipEraseSuccess", &Dev_Language_Struct::LogChipEraseSuccess, 80},
      {"Log", "LogChipWrite", &Dev_Language_Struct::LogChipWrite, 80},
      {"Log", "LogChipWriteChipErr", &Dev_Language_Struct::LogChipWriteChipErr, 80},
      {"Log", "LogChipWriteCommError", &Dev_Language_Struct::LogChipWriteCommError, 80},
      {"Log", "LogChipWriteFileError", &Dev_Language_Struct::LogChipWriteFileError, 80},
      {"Log", "LogChipWriteFileName", &Dev_Language_Struct::LogChipWriteFileName, 80},
      {"Log", "LogChipWriteFileLen", &Dev_Language_Struct::LogChipWriteFileLen, 80},
      {"Log", "LogChipWriteSuccess", &Dev_Language_Struct::LogChipWriteSuccess, 80},
      {"Log", "LogChipReadChip", &Dev_Language_Struct::LogChipReadChip, 80},
      {"Log", "LogChipReadSuccess", &Dev_Language_Struct::LogChipReadSuccess, 80},
      {"Log", "LogChipReadError", &Dev_Language_Struct::LogChipReadError, 80},
      {"Log", "LogChipVerifyChip", &Dev_Language_Struct::LogChipVerifyChip, 80},
      {"Log", "LogChipVerifySuccess", &Dev_Language_Struct::LogChipVerifySuccess, 80},
      {"Log", "LogChipVerifyError", &Dev_Language_Struct::LogChipVerifyError, 80},
      {"Log", "LogChipBankCheck", &Dev_Language_Struct::LogChipBankCheck, 80},
      {"Log", "LogChipBankTrue", &Dev_Language_Struct::LogChipBankTrue, 80},
      {"Log", "LogChipBankFalse", &Dev_Language_Struct::LogChipBankFalse, 80},
      {"Log", "LogChipDetect", &Dev_Language_Struct::LogChipDetect, 80},
      {"Log", "LogChipSelect", &Dev_Language_Struct::LogChipSelect, 120},
      {"Log", "LogChipDetectCapcity", &Dev_Language_Struct::LogChipDetectCapcity, 80},
      {"Log", "LogChipDetectID", &Dev_Language_Struct::LogChipDetectID, 80},
      {"Log", "LogChipDetectUnknown", &Dev_Language_Struct::LogChipDetectUnknown, 80},
      {"Log", "LogChipDetectError", &Dev_Language_Struct::LogChipDetectError, 80},
      {"Log", "LogChipDetectNULL", &Dev_Language_Struct::LogChipDetectNULL, 80},
      {"Log", "LogChipMassStart", &Dev_Language_Struct::LogChipMassStart, 120},
      {"Log", "LogChipMassStop", &Dev_Language_Struct::LogChipMassStop, 120},
      {"Log", "LogChipMassAutoStop", &Dev_Language_Struct::LogChipMassAutoStop, 120},
      {"HostLog", "LogNoRoomForData", &Dev_Language_Struct::LogNoRoomForData, 160},
      {"HostLog", "LogBlockNotTaken", &Dev_Language_Struct::LogBlockNotTaken, 160},
      {"HostLog", "LogEraseNotTaken", &Dev_Language_Struct::LogEraseNotTaken, 160},
      {"HostLog", "LogOperationRunning", &Dev_Language_Struct::LogOperationRunning, 160},
      {"HostLog", "LogBufferBusy", &Dev_Language_Struct::LogBufferBusy, 160},
      {"HostLog", "LogUsbAccessDenied", &Dev_Language_Struct::LogUsbAccessDenied, 160},
      {"HostLog", "LogUsbBusy", &Dev_Language_Struct::LogUsbBusy, 160},
      {"HostLog", "LogUsbDisconnected", &Dev_Language_Struct::LogUsbDisconnected, 160},
      {"HostLog", "LogUsbNoEndpoints", &Dev_Language_Struct::LogUsbNoEndpoints, 160},
      {"HostLog", "LogUsbUnavailable", &Dev_Language_Struct::LogUsbUnavailable, 160},
      {"HostLog", "LogUsbError", &Dev_Language_Struct::LogUsbError, 160},
      {"HostLog", "LogFileNotLoaded", &Dev_Language_Struct::LogFileNotLoaded, 160},
      {"HostLog", "LogBufferNotSaved", &Dev_Language_Struct::LogBufferNotSaved, 160},
      {"HostLog", "LogOldFileKept", &Dev_Language_Struct::LogOldFileKept, 160},
      {"HostLog", "LogFindTooLong", &Dev_Language_Struct::LogFindTooLong, 160},
      {"HostLog", "LogFindNotHex", &Dev_Language_Struct::LogFindNotHex, 160},
      {"HostLog", "LogRecordNotWritten", &Dev_Language_Struct::LogRecordNotWritten, 160},
      {"HostLog", "LogCatalogueCopied", &Dev_Language_Struct::LogCatalogueCopied, 160},
      {"HostLog", "LogCatalogueUpgraded", &Dev_Language_Struct::LogCatalogueUpgraded, 160},
      {"HostLog", "LogUserChipsKept", &Dev_Language_Struct::LogUserChipsKept, 160},
      {"HostLog", "LogHexOutsideImage", &Dev_Language_Struct::LogHexOutsideImage, 160},
      {"HostLog", "LogHexRecordCutShort", &Dev_Language_Struct::LogHexRecordCutShort, 160},
      {"HostLog", "LogHexRecordLengthWrong", &Dev_Language_Struct::LogHexRecordLengthWrong, 160},
      {"HostLog", "LogHexNotHexadecimal", &Dev_Language_Struct::LogHexNotHexadecimal, 160},
      {"HostLog", "LogHexBadChecksum", &Dev_Language_Struct::LogHexBadChecksum, 160},
      {"HostLog", "LogHexNoEndRecord", &Dev_Language_Struct::LogHexNoEndRecord, 160},
      {"HostLog", "LogImageEmpty", &Dev_Language_Struct::LogImageEmpty, 160},
      {"HostLog", "LogHexGapsOrOverlaps", &Dev_Language_Struct::LogHexGapsOrOverlaps, 160},
      {"HostLog", "LogHexOverlapsDiffer", &Dev_Language_Struct::LogHexOverlapsDiffer, 160},
      {"HostLog", "LogOutputFolder", &Dev_Language_Struct::LogOutputFolder, 160},
      {"HostLog", "LogOutputNotAFile", &Dev_Language_Struct::LogOutputNotAFile, 160},
      {"HostLog", "LogOutputReadOnly", &Dev_Language_Struct::LogOutputReadOnly, 160},
      {"HostLog", "LogOutputNotWritable", &Dev_Language_Struct::LogOutputNotWritable, 160},
      {"HostLog", "LogOutputFifoWithoutReader", &Dev_Language_Struct::LogOutputFifoWithoutReader,
       160},
      {"HostLog", "LogCatalogueUnreadable", &Dev_Language_Struct::LogCatalogueUnreadable, 160},
      {"HostLog", "LogOperationStopped", &Dev_Language_Struct::LogOperationStopped, 160},
      {"HostLog", "LogNoDataToWrite", &Dev_Language_Struct::LogNoDataToWrite, 160},
      {"HostLog", "LogDataBeyondChip", &Dev_Language_Struct::LogDataBeyondChip, 160},
      {"HostLog", "LogNandStartNotPage", &Dev_Language_Struct::LogNandStartNotPage, 160},
      {"HostLog", "LogBadBlockScanFailed", &Dev_Language_Struct::LogBadBlockScanFailed, 160},
      {"HostLog", "LogSocketsOneByOne", &Dev_Language_Struct::LogSocketsOneByOne, 160},
      {"HostLog", "LogChipIdMismatch", &Dev_Language_Struct::LogChipIdMismatch, 160},
      {"HostLog", "LogChipIdExpected", &Dev_Language_Struct::LogChipIdExpected, 160},
      {"HostLog", "LogChipIdUnread", &Dev_Language_Struct::LogChipIdUnread, 160},
      {"HostLog", "StartAddressPanel", &Dev_Language_Struct::StartAddressPanel, 160},
      {"HostLog", "LogSocketQueryFailed", &Dev_Language_Struct::LogSocketQueryFailed, 160},
      {"HostLog", "AskTitle", &Dev_Language_Struct::AskTitle, 160},
      {"HostLog", "AskErase", &Dev_Language_Struct::AskErase, 160},
      {"HostLog", "AskWrite", &Dev_Language_Struct::AskWrite, 160},
      {"HostLog", "AskAuto", &Dev_Language_Struct::AskAuto, 160},
      {"HostLog", "AskDownload", &Dev_Language_Struct::AskDownload, 160},
      {"HostLog", "AskFirmware", &Dev_Language_Struct::AskFirmware, 160},
      {"HostLog", "AskChip", &Dev_Language_Struct::AskChip, 160},
      {"HostLog", "AskSocket", &Dev_Language_Struct::AskSocket, 160},
      {"HostLog", "AskFile", &Dev_Language_Struct::AskFile, 160},
      {"HostLog", "AskDontAskAgain", &Dev_Language_Struct::AskDontAskAgain, 160},
      {"HostLog", "BufferBlank", &Dev_Language_Struct::BufferBlank, 160},
      {"HostLog", "BufferFromChip", &Dev_Language_Struct::BufferFromChip, 160},
      {"HostLog", "BufferModified", &Dev_Language_Struct::BufferModified, 160},
      {"HostLog", "LogChangeCancelled", &Dev_Language_Struct::LogChangeCancelled, 160},
      {"HostLog", "LogBufferCut", &Dev_Language_Struct::LogBufferCut, 160},
      {"HostLog", "AskCutBuffer", &Dev_Language_Struct::AskCutBuffer, 160},
      {"HostLog", "LogChipKept", &Dev_Language_Struct::LogChipKept, 160},
      {"HostLog", "LogBackupDone", &Dev_Language_Struct::LogBackupDone, 160},
      {"HostLog", "LogBackupFailed", &Dev_Language_Struct::LogBackupFailed, 160},
      {"HostLog", "AskClearLog", &Dev_Language_Struct::AskClearLog, 160},
      {"HostLog", "LogMenuClear", &Dev_Language_Struct::LogMenuClear, 160},
      {"HostLog", "LogMenuSave", &Dev_Language_Struct::LogMenuSave, 160},
      {"HostLog", "LogSaved", &Dev_Language_Struct::LogSaved, 160},
      {"HostLog", "LogNotSaved", &Dev_Language_Struct::LogNotSaved, 160},
      {"HostLog", "LogFindNothing", &Dev_Language_Struct::LogFindNothing, 160},
      {"HostLog", "LogProgrammerNoAnswer", &Dev_Language_Struct::LogProgrammerNoAnswer, 160},
      {"HostLog", "LogEraseTimedOut", &Dev_Language_Struct::LogEraseTimedOut, 160},
      {"HostLog", "LogChipEraseFailed", &Dev_Language_Struct::LogChipEraseFailed, 160},
      {"HostLog", "DevConStaBootLoader", &Dev_Language_Struct::DevConStaBootLoader, 160},
      {"HostLog", "LogBootLoaderWaiting", &Dev_Language_Struct::LogBootLoaderWaiting, 160},
      {"HostLog", "VerifyBoxFirstDiff", &Dev_Language_Struct::VerifyBoxFirstDiff, 160},
      {"HostLog", "VerifyBoxChipValue", &Dev_Language_Struct::VerifyBoxChipValue, 160},
      {"HostLog", "VerifyBoxBufferValue", &Dev_Language_Struct::VerifyBoxBufferValue, 160},
      {"HostLog", "LogVerifyReminder", &Dev_Language_Struct::LogVerifyReminder, 160},
      {"HostLog", "Log24SeriesDetected", &Dev_Language_Struct::Log24SeriesDetected, 160},
      {"HostLog", "LogNandScanStart", &Dev_Language_Struct::LogNandScanStart, 160},
      {"HostLog", "LogNandBlockCount", &Dev_Language_Struct::LogNandBlockCount, 160},
      {"HostLog", "LogNandGoodCount", &Dev_Language_Struct::LogNandGoodCount, 160},
      {"HostLog", "LogFileOpened", &Dev_Language_Struct::LogFileOpened, 160},
      {"HostLog", "LogBufferSavedTo", &Dev_Language_Struct::LogBufferSavedTo, 160},
      {"HostLog", "LogFilesDropped", &Dev_Language_Struct::LogFilesDropped, 160},
      {"HostLog", "LogFilesDroppedCount", &Dev_Language_Struct::LogFilesDroppedCount, 160},
      {"HostLog", "LogStartBeyondChip", &Dev_Language_Struct::LogStartBeyondChip, 160},
      {"HostLog", "LogJumpTooFar", &Dev_Language_Struct::LogJumpTooFar, 160},
      {"HostLog", "LogImportTooLong", &Dev_Language_Struct::LogImportTooLong, 160},
      {"HostLog", "LogNoChipInserted", &Dev_Language_Struct::LogNoChipInserted, 160},
      {"HostLog", "LogOneSocketOnly", &Dev_Language_Struct::LogOneSocketOnly, 160},
      {"HostLog", "LogEraseFinishesFirst", &Dev_Language_Struct::LogEraseFinishesFirst, 160},
      {"HostLog", "ChipSearchFound", &Dev_Language_Struct::ChipSearchFound, 160},
      {"HostLog", "ChipSearchFoundCount", &Dev_Language_Struct::ChipSearchFoundCount, 160},
      {"HostLog", "SaveDialogTitle", &Dev_Language_Struct::SaveDialogTitle, 160},
      {"HostLog", "ImportDialogCaption", &Dev_Language_Struct::ImportDialogCaption, 160},
      {"HostLog", "ImportStartLabel", &Dev_Language_Struct::ImportStartLabel, 160},
      {"HostLog", "ChipFindTitle", &Dev_Language_Struct::ChipFindTitle, 160},
      {"HostLog", "ChipFindNameLabel", &Dev_Language_Struct::ChipFindNameLabel, 160},
      {"HostLog", "ChipFindHint", &Dev_Language_Struct::ChipFindHint, 160},
      {"HostLog", "ChipFindColumnName", &Dev_Language_Struct::ChipFindColumnName, 160},
      {"HostLog", "ChipFindColumnCapacity", &Dev_Language_Struct::ChipFindColumnCapacity, 160},
      {"HostLog", "ChipFindColumnManufacturer", &Dev_Language_Struct::ChipFindColumnManufacturer, 160},
      {"HostLog", "ChipFindColumnType", &Dev_Language_Struct::ChipFindColumnType, 160},
      {"HostLog", "MergeCaption", &Dev_Language_Struct::MergeCaption, 160},
      {"HostLog", "MergeColumnNumber", &Dev_Language_Struct::MergeColumnNumber, 160},
      {"HostLog", "MergeColumnFile", &Dev_Language_Struct::MergeColumnFile, 160},
      {"HostLog", "MergeColumnStart", &Dev_Language_Struct::MergeColumnStart, 160},
      {"HostLog", "MergeColumnEnd", &Dev_Language_Struct::MergeColumnEnd, 160},
      {"HostLog", "MergeAddFile", &Dev_Language_Struct::MergeAddFile, 160},
      {"HostLog", "MergeDeleteFile", &Dev_Language_Struct::MergeDeleteFile, 160},
      {"HostLog", "MergeMergeFiles", &Dev_Language_Struct::MergeMergeFiles, 160},
      {"HostLog", "MergeFillLabel", &Dev_Language_Struct::MergeFillLabel, 160},
      {"HostLog", "MergeSaveTitle", &Dev_Language_Struct::MergeSaveTitle, 160},
      {"HostLog", "MergeTooFewFiles", &Dev_Language_Struct::MergeTooFewFiles, 160},
      {"HostLog", "MergeFillFormatError", &Dev_Language_Struct::MergeFillFormatError, 160},
      {"HostLog", "MergeOverlapWarning", &Dev_Language_Struct::MergeOverlapWarning, 160},
      {"HostLog", "MergeDone", &Dev_Language_Struct::MergeDone, 160},
      {"HostLog", "FillRandomShort", &Dev_Language_Struct::FillRandomShort, 160},
      {"HostLog", "LogChipTakenOut", &Dev_Language_Struct::LogChipTakenOut, 160},
      {"HostLog", "LogSerialOutsideData", &Dev_Language_Struct::LogSerialOutsideData, 160},
      {"HostLog", "LogSerialOutsideChip", &Dev_Language_Struct::LogSerialOutsideChip, 160},
      {"HostLog", "LogSerialBadWidth", &Dev_Language_Struct::LogSerialBadWidth, 160},
      {"HostLog", "LogSerialTooWide", &Dev_Language_Struct::LogSerialTooWide, 160},
      {"HostLog", "LogSerialOneSocket", &Dev_Language_Struct::LogSerialOneSocket, 160},
      {"HostLog", "LogSerialWritten", &Dev_Language_Struct::LogSerialWritten, 160},
      {"HostLog", "LogSerialNotKept", &Dev_Language_Struct::LogSerialNotKept, 160},
      {"HostLog", "LogRecordServerUnreachable", &Dev_Language_Struct::LogRecordServerUnreachable, 160},
      {"HostLog", "LogRecordSpoolSent", &Dev_Language_Struct::LogRecordSpoolSent, 160},
      {"HostLog", "LogFileLoadedPartly", &Dev_Language_Struct::LogFileLoadedPartly, 160},
  }};
  // Returned by reference, so callers iterate the same array without copying its 181 entries.
  return keys;
}

}  // namespace tessary
