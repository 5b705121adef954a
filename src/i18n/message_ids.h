#pragma once
// Identifiers of the program's messages: the name of each message's table
// in a language pack. The first block is the one that packs of the program
// have always carried; from 70000 up are the program's own, which only the
// pack shipped with the program knows (elsewhere they stay Russian).
namespace korvel::msg {

inline constexpr int kDeleteNote = 64880;            // "Хотите удалить заметку?"
inline constexpr int kNewSubcategory = 64896;        // "Новая подкатегория"
inline constexpr int kHasSubcategories = 64897;      // "У категории есть подкатегории!"
inline constexpr int kSaveOptions = 64901;           // "Сохранить настройки?"
inline constexpr int kWrongDate = 64902;             // "Дата не верна!"
inline constexpr int kReminderNeedsTitle = 64903;    // "Какое название напоминаня!"
inline constexpr int kReminderHeader = 64904;        // "------------------ Напоминание:"
inline constexpr int kReminderDate = 64905;          // "--------Дата:"
inline constexpr int kReminderTime = 64906;          // "--------Время:"
inline constexpr int kReminderMonthly = 64907;       // "--------Повтор: Ежемесячно"
inline constexpr int kReminderOnce = 64908;          // "--------Повтор: Нет."
inline constexpr int kDeleteReminders = 64909;       // "Удалятся все напоминания на это событие!?"
inline constexpr int kUnprotectNote = 64910;         // "Снять защиту с заметки?"
inline constexpr int kRemoveProtection = 64911;      // "Хотите снять защиту?"
inline constexpr int kDeletePicture = 64923;         // "Хотите удалить фотографию?"
inline constexpr int kPlainOriginalNotRemoved = 64924;  // "Ошибка удаления нешифрованного оригинала."
inline constexpr int kNoData = 64925;                // "Нет данных"
inline constexpr int kReminderBalloon = 64926;       // "Напоминание"
inline constexpr int kNewCategory = 64927;           // "Новая категория"

// The program's own messages.
inline constexpr int kError = 70000;                 // "Ошибка!"
inline constexpr int kDisabled = 70001;              // "Отключено."
inline constexpr int kAudioInitFailed = 70002;       // "Error init audio!"
inline constexpr int kRecoveredNoteOffer = 70003;
inline constexpr int kVanishedNoteKept = 70004;
inline constexpr int kFileNotFound = 70005;
inline constexpr int kCannotOpenFile = 70006;
inline constexpr int kNotARegularFile = 70007;
inline constexpr int kCannotReadFile = 70008;
inline constexpr int kCannotWriteFile = 70009;
inline constexpr int kDiskFull = 70010;
inline constexpr int kPermissionDenied = 70011;
inline constexpr int kReadOnlyDisk = 70012;
inline constexpr int kFolderInPlace = 70013;
inline constexpr int kCannotCreateFolder = 70014;
inline constexpr int kOutsideDataFolder = 70015;
inline constexpr int kWrongLevel = 70016;
inline constexpr int kNoNoteIdForNode = 70017;
inline constexpr int kChooseForMoving = 70018; // "Выбрать для перемещения"
inline constexpr int kMoveHere = 70019;       // "Переместить сюда"
inline constexpr int kMoveNodeHere = 70020;   // "Переместить %1 сюда"
inline constexpr int kChosenNode = 70021;     // "Выбрано %1"
inline constexpr int kNothingChosen = 70022;  // "Не выбран обьект для перемещения"
inline constexpr int kMakeBackup = 70023;     // "Создать бэкап?"
inline constexpr int kAddPicture = 70024;     // "Добавить картинку"
inline constexpr int kChoosePicture = 70025;  // "Выбор картинки"
inline constexpr int kPictureFilter = 70026;  // "Картинки (%1)"
inline constexpr int kPictureLoadFailed = 70027; // "Ошибка загрузки. Удалите фотографию."
inline constexpr int kPrintStartFailed = 70030;
inline constexpr int kPrintPageFailed = 70031;
inline constexpr int kNotAWholeNumber = 70032;
inline constexpr int kTableNoPlace = 70033;
inline constexpr int kPictureSlotIncomplete = 70034;
inline constexpr int kBadPictureExtension = 70035;
inline constexpr int kPictureNeedsPassword = 70036;
inline constexpr int kNoPictureToSave = 70037;
inline constexpr int kNoteFileMissing = 70038;
inline constexpr int kNoteNeedsPassword = 70039;
inline constexpr int kNoNoteOpen = 70040;
inline constexpr int kNoFreeNoteId = 70041;
inline constexpr int kRecoveredNoteGone = 70042;
inline constexpr int kCannotOpenFileShort = 70043;
inline constexpr int kCannotReadFileTime = 70044;
inline constexpr int kDueInDays = 70045;
inline constexpr int kDueInHours = 70046;
inline constexpr int kDueInMinutes = 70047;
inline constexpr int kOverdueMinutes = 70048;
inline constexpr int kOverdueHours = 70049;
inline constexpr int kOverdueDays = 70050;
inline constexpr int kNothingFound = 70051;
inline constexpr int kNotesFound = 70052;
inline constexpr int kWithoutIndex = 70053;
inline constexpr int kIndexingNotes = 70054;

inline constexpr int kCatalogueWithoutIds = 70055;
inline constexpr int kAndMore = 70056;
inline constexpr int kCatalogueCopiesKept = 70057;
inline constexpr int kCatalogueCopyFailed = 70058;
inline constexpr int kCatalogueLoadedPartly = 70059;
inline constexpr int kCatalogueChangedDamaged = 70060;
inline constexpr int kCatalogueOverwriteAsk = 70061;
inline constexpr int kCatalogueEarlierCopies = 70062;
inline constexpr int kTreeEntriesLoaded = 70063;
inline constexpr int kFewerLinesThanEntries = 70064;
inline constexpr int kMoreLinesThanEntries = 70065;
inline constexpr int kSettingsInMemoryOnly = 70066;
inline constexpr int kNotRegularFileButFolder = 70067;
inline constexpr int kNotRegularFileButFifo = 70068;
inline constexpr int kNotRegularFileReason = 70069;
inline constexpr int kFileInPlaceOfFolder = 70070;
inline constexpr int kCannotCreateFolderReason = 70071;
inline constexpr int kSettingsUnreadable = 70072;
inline constexpr int kSettingsDamaged = 70073;
inline constexpr int kSettingsCopyFailed = 70074;
inline constexpr int kSettingsCopyKept = 70075;
inline constexpr int kSettingsStartDefaults = 70076;
inline constexpr int kNothingChangedOnDisk = 70077;
inline constexpr int kRepairNoProtectionLines = 70078;
inline constexpr int kRepairFontSize = 70079;
inline constexpr int kRepairFontColour = 70080;
inline constexpr int kRepairBackground = 70081;
inline constexpr int kRepairPictureLines = 70082;
inline constexpr int kRepairPictureExtensions = 70083;
inline constexpr int kNoteSettingsRepaired = 70084;
}  // namespace korvel::msg
