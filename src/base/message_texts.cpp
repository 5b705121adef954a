/*
 * Keeps the built-in message texts in one constant table and looks them up by number. Each row
 * pairs an identifier with a Russian text and, for some messages, an English one; the two text
 * lookups share a single binary search and differ in the column they take and the form they return
 * it in. That search relies on ascending identifiers, which the compiler checks. Placeholders such
 * as %1 are still in the text when it leaves here, so filling them in is left to the caller. A
 * third function lists the identifiers alone, gathered once from the same table.
 */
#include "base/message_texts.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "base/message_ids.h"

namespace korvel {

namespace {

// One row of the table. Both pointers refer to string literals, so nothing is allocated or freed
// and the rows can be compile-time constants, ready before any dynamic initialiser runs. A new row
// goes where its number falls between its neighbours; anywhere else, the order check below the
// table stops the build. Where a row has both languages they use the same placeholder numbers, so
// one list of arguments fits either: kFewerLinesThanEntries takes %1, %2 and %3 in both.
struct MessageText {
    // The search key. Rows follow the numeric value behind the msg:: constant, not its name or
    // subject, so renumbering a constant can mean moving its row. Give each message a number of
    // its own: the order check compares with less-than and accepts equal neighbours, and of two
    // such rows the search reaches only the first.
    int id;
    // Set in every row and decoded as UTF-8 on the way out, so the compiler has to keep the
    // literals in that encoding. Blanks and line breaks at the ends are part of the message:
    // kWithoutIndex starts with a space and kCatalogueWithoutIds with a newline, and the lookup
    // neither trims nor adds any. A semicolon list such as the one in kHistoryColumns leaves as a
    // single string, not split.
    const char* russian;
    // Null marks a message that has no English text. Keep it null rather than an empty string: the
    // pointer is handed out as it is, and null is how a caller learns that there is nothing to
    // print.
    const char* cli;  // korvel-cli's English, for messages of the shared core
};

// Sorted by identifier.
constexpr MessageText kTexts[] = {
    {msg::kDeleteNote, "Хотите удалить заметку?", nullptr},
    {msg::kNewSubcategory, "Новая подкатегория", nullptr},
    {msg::kHasSubcategories, "У категории есть подкатегории!", nullptr},
    {msg::kSaveOptions, "Сохранить настройки?", nullptr},
    {msg::kWrongDate, "Дата не верна!", nullptr},
    {msg::kReminderNeedsTitle, "Какое название напоминаня!", nullptr},
    {msg::kReminderHeader, "------------------ Напоминание:", nullptr},
    {msg::kReminderDate, "--------Дата:", nullptr},
    {msg::kReminderTime, "--------Время:", nullptr},
    {msg::kReminderMonthly, "--------Повтор: Ежемесячно", nullptr},
    {msg::kReminderOnce, "--------Повтор: Нет.", nullptr},
    {msg::kDeleteReminders, "Удалятся все напоминания на это событие!?", nullptr},
    {msg::kUnprotectNote, "Снять защиту с заметки?", nullptr},
    {msg::kRemoveProtection, "Хотите снять защиту?", nullptr},
    {msg::kDeletePicture, "Хотите удалить фотографию?", nullptr},
    {msg::kPlainOriginalNotRemoved, "Ошибка удаления нешифрованного оригинала.", nullptr},
    {msg::kNoData, "Нет данных", nullptr},
    {msg::kReminderBalloon, "Напоминание", nullptr},
    {msg::kNewCategory, "Новая категория", nullptr},

    {msg::kError, "Ошибка!", nullptr},
    {msg::kDisabled, "Отключено.", nullptr},
    {msg::kAudioInitFailed, "Error init audio!", nullptr},
    {msg::kRecoveredNoteOffer,
     "При завершении работы %1 заметку «%2» не удалось записать; её текст сохранён отдельно, в файле \"%3\".\n\n"
     "Восстановить этот текст в заметку? Текущий текст заметки останется рядом, в копии.",
     nullptr},
    {msg::kVanishedNoteKept,
     "%1\nЗапись этой заметки удалена из дерева другой копией программы; её текст сохранён в "
     "файле \"%2\" и будет предложен при следующем запуске.",
     nullptr},
    {msg::kFileNotFound, "Файл \"%1\" не найден.", "\"%1\" not found"},
    {msg::kCannotOpenFile, "Не удаётся открыть файл \"%1\": %2", "cannot open \"%1\": %2"},
    {msg::kNotARegularFile, "Не удаётся открыть файл \"%1\": это не обычный файл.", "cannot open \"%1\": not a regular file"},
    {msg::kCannotReadFile, "Ошибка чтения файла \"%1\": %2", "cannot read \"%1\": %2"},
    {msg::kCannotWriteFile, "Не удаётся записать файл \"%1\": %2.", "cannot write \"%1\": %2"},
    {msg::kDiskFull, "диск заполнен", "the disk is full"},
    {msg::kPermissionDenied, "доступ запрещён", "permission denied"},
    {msg::kReadOnlyDisk, "диск доступен только для чтения", "the disk is read-only"},
    {msg::kFolderInPlace, "Не удаётся записать файл \"%1\": на его месте папка.", "cannot write \"%1\": a folder is in its place"},
    {msg::kCannotCreateFolder, "Не удаётся создать папку \"%1\".", "cannot create the folder \"%1\""},
    {msg::kOutsideDataFolder,
     "Путь \"%1\" ведёт за пределы папки данных (через символическую ссылку); запись и удаление там запрещены.",
     "\"%1\" leads out of the data folder (through a symbolic link); nothing is written or removed there"},
    {msg::kWrongLevel, "Неверный уровень (%1) у элемента \"%2\"", "wrong level (%1) of the node \"%2\""},
    {msg::kNoNoteIdForNode, "Ошибка загрузки позиции ", "test.ids has no NoteId for the node "},
    {msg::kChooseForMoving, "Выбрать для перемещения", nullptr},
    {msg::kMoveHere, "Переместить сюда", nullptr},
    {msg::kMoveNodeHere, "Переместить %1 сюда", nullptr},
    {msg::kChosenNode, "Выбрано %1", nullptr},
    {msg::kNothingChosen, "Не выбран обьект для перемещения", nullptr},
    {msg::kMakeBackup, "Создать бэкап?", nullptr},
    {msg::kAddPicture, "Добавить картинку", nullptr},
    {msg::kChoosePicture, "Выбор картинки", nullptr},
    {msg::kPictureFilter, "Картинки (%1)", nullptr},
    {msg::kPictureLoadFailed, "Ошибка загрузки. Удалите фотографию.", nullptr},
    {msg::kPrintStartFailed, "Не удаётся начать печать.", nullptr},
    {msg::kPrintPageFailed, "Не удаётся начать новую страницу печати.", nullptr},
    {msg::kNotAWholeNumber, "\"%1\" не является целым числом.", nullptr},
    {msg::kTableNoPlace, "Таблица не вставлена: в файле заметки нет места вставки. Сохраните заметку и повторите.", nullptr},
    {msg::kPictureSlotIncomplete, "Настройки заметки неполны: картинка %1 не может быть отмечена.", nullptr},
    {msg::kBadPictureExtension, "Недопустимое расширение картинки \"%1\".", nullptr},
    {msg::kPictureNeedsPassword, "Заметка защищена паролем: без него картинку нельзя открыть или сохранить.", nullptr},
    {msg::kNoPictureToSave, "Нет картинки для сохранения.", nullptr},
    {msg::kNoteFileMissing, "Файла заметки нет.Удалить запись из дерева?", nullptr},
    {msg::kNoteNeedsPassword, "Заметка защищена паролем и не может быть сохранена без него.", nullptr},
    {msg::kNoNoteOpen, "Заметка не открыта.", nullptr},
    {msg::kNoFreeNoteId, "Не удалось создать новую заметку: все выбранные имена папок уже заняты в %1", nullptr},
    {msg::kRecoveredNoteGone, "Заметки «%1» больше нет; сохранённый текст остался в файле \"%2\".", nullptr},
    {msg::kCannotOpenFileShort, "Не удаётся открыть файл \"%1\".", nullptr},
    {msg::kCannotReadFileTime, "Не удаётся прочитать время файла \"%1\".", nullptr},
    {msg::kDueInDays, "%1 через %2 д.", nullptr},
    {msg::kDueInHours, "%1 через %2 ч.", nullptr},
    {msg::kDueInMinutes, "%1 через %2 мин.", nullptr},
    {msg::kOverdueMinutes, "%1 просрочено на %2 мин.", nullptr},
    {msg::kOverdueHours, "%1 просрочено на %2 ч.", nullptr},
    {msg::kOverdueDays, "%1 просрочено на %2 д.", nullptr},
    {msg::kNothingFound, "Ничего не найдено", nullptr},
    {msg::kNotesFound, "Найдено заметок: %1", nullptr},
    {msg::kWithoutIndex, " (без индекса: %1)", nullptr},
    {msg::kIndexingNotes, "Индексация заметок: %1 из %2", nullptr},
    {msg::kCatalogueWithoutIds, "\nБез NoteId остались записи: %1.", nullptr},
    {msg::kAndMore, " и ещё %1", nullptr},
    {msg::kCatalogueCopiesKept, "Файлы каталога не изменены; их копии: %1.", nullptr},
    {msg::kCatalogueCopyFailed, "Файлы каталога не изменены, но сделать их копию не удалось: %1", nullptr},
    {msg::kCatalogueLoadedPartly, "Каталог загружен не полностью: %1.%2\n\n%3\nИзменения дерева будут записаны поверх этих файлов только после вашего подтверждения.", nullptr},
    {msg::kCatalogueChangedDamaged, "Файлы каталога изменены другой копией программы или вручную и повреждены: %1.\nДерево в окне оставлено как было. %2", nullptr},
    {msg::kCatalogueOverwriteAsk, "Каталог был загружен не полностью: %1.\n\nЗаписать текущее дерево (записей: %2) поверх файлов каталога?%3\n\nПри отказе дерево будет записано рядом: %4.", nullptr},
    {msg::kCatalogueEarlierCopies, " Копии прежних файлов: %1.", nullptr},
    {msg::kTreeEntriesLoaded, "%1; загружено записей: %2", "%1; entries loaded: %2"},
    {msg::kFewerLinesThanEntries, "в файле %1 строк меньше, чем записей в дереве (%2 из %3)", "the file %1 has fewer lines than the tree has entries (%2 of %3)"},
    {msg::kMoreLinesThanEntries, "в файле %1 строк больше, чем записей в дереве (%2 из %3)", "the file %1 has more lines than the tree has entries (%2 of %3)"},
    {msg::kSettingsInMemoryOnly, "До конца этого сеанса настройки хранятся только в памяти и в файл записаны не будут.", nullptr},
    {msg::kNotRegularFileButFolder, "это не обычный файл, а папка", nullptr},
    {msg::kNotRegularFileButFifo, "это не обычный файл, а канал (FIFO)", nullptr},
    {msg::kNotRegularFileReason, "это не обычный файл", nullptr},
    {msg::kFileInPlaceOfFolder, "на месте папки \"%1\" находится файл", nullptr},
    {msg::kCannotCreateFolderReason, "не удаётся создать папку \"%1\"", nullptr},
    {msg::kSettingsUnreadable, "Файл настроек \"%1\" не может быть прочитан: %2.", nullptr},
    {msg::kSettingsDamaged, "Файл настроек \"%1\" повреждён (%2).", nullptr},
    {msg::kSettingsCopyFailed, " Сохранить его копию не удалось: %1.", nullptr},
    {msg::kSettingsCopyKept, " Его копия сохранена как \"%1\". ", nullptr},
    {msg::kSettingsStartDefaults, "Программа начинает с настроек по умолчанию.", nullptr},
    {msg::kNothingChangedOnDisk, " На диске ничего не изменено. ", nullptr},
    {msg::kRepairNoProtectionLines, "нет строк защиты", nullptr},
    {msg::kRepairFontSize, "размер шрифта", nullptr},
    {msg::kRepairFontColour, "цвет шрифта", nullptr},
    {msg::kRepairBackground, "цвет фона", nullptr},
    {msg::kRepairPictureLines, "строки картинок", nullptr},
    {msg::kRepairPictureExtensions, "расширения картинок", nullptr},
    {msg::kNoteSettingsRepaired, "Файл настроек заметки был повреждён (%1) и восстановлен со значениями по умолчанию.", nullptr},
    {msg::kCipherOpenSslFailed, "Шифрование недоступно: библиотека OpenSSL вернула ошибку.", nullptr},
    {msg::kCipherNoRandom, "Шифрование недоступно: нет источника случайных чисел.", nullptr},
    {msg::kSealedPictureEmpty, "Зашифрованная фотография пуста или повреждена.", nullptr},
    {msg::kSealedPictureWontOpen, "Зашифрованная фотография не открывается: неверный пароль или файл повреждён.", nullptr},
    {msg::kNotANoteId, "\"%1\" не является NoteId.", "\"%1\" is not a NoteId"},
    {msg::kPasswordEmpty, "Пароль пуст.", "the password is empty"},
    {msg::kNoteSettingsIncomplete, "Файл настроек заметки неполон.", "the note's settings file is incomplete"},
    {msg::kShowProgram, "Показать программу", nullptr},
    {msg::kHideProgram, "Скрыть программу", nullptr},
    {msg::kQuickAccessSlot, "Быстрый доступ%1", nullptr},
    {msg::kNoPictureSlotChosen, "Не выбрано место для картинки.", nullptr},
    {msg::kFileNotAPicture, "Файл \"%1\" не читается как картинка.", nullptr},
    {msg::kPictureNoteGone, "Заметки, для которой открыта фотография, уже нет на виду. Откройте эту заметку и повторите.", nullptr},
    {msg::kSettingsNoSections, "в файле нет разделов", nullptr},
    {msg::kSettingsNotASection, "раздел \"%1\" не является разделом", nullptr},
    {msg::kPartlySearched, " Заметки больше %1 МБ, в которых искалось только их начало: %2", nullptr},
    {msg::kRtfSourceEditLosesFormatting,
     "Эта заметка сохранена в формате RTF и показана как простой текст. Если изменить её здесь, она будет сохранена простым текстом и потеряет оформление. Продолжить?",
     nullptr},
    {msg::kUnsavedCatalogueKeptBeside,
     "Другая копия программы изменила каталог, пока в нём были несохранённые изменения. Каталог перечитан, а ваш вариант сохранён рядом: %1",
     nullptr},
    {msg::kFileTooLarge, "Файл \"%1\" больше %2 и не прочитан.", "\"%1\" is larger than %2; not read"},
    {msg::kSizeBytes, "%1 байт", "%1 bytes"},
    {msg::kSizeKilobytes, "%1 КБ", "%1 KB"},
    {msg::kSizeMegabytes, "%1 МБ", "%1 MB"},
    {msg::kLineTooLong, "строка %1 файла %2 длиннее %3 знаков", "line %1 of %2 is longer than %3 characters"},
    {msg::kFileWouldBeTooLarge, "Файл \"%1\" не записан: он был бы больше %2.", "\"%1\" not written: it would be larger than %2"},
    {msg::kCommitRecordSetAside, "На месте записи о сохранении каталога \"%1\" оказался не обычный файл (папка, канал, ссылка или слишком большой файл); он перенесён в \"%2\".", "the catalogue save record \"%1\" was not a regular file (a folder, a pipe, a link or an oversized file); moved it to \"%2\""},
    {msg::kUnreadableReminderEntry, "%1: напоминание не читается", nullptr},
    {msg::kReminderUnreadable, "Напоминание «%1» не читается: %2", "%1: %2"},
    {msg::kReminderLineCount, "в файле напоминания %1 строк вместо шести", "the reminder file has %1 lines instead of six"},
    {msg::kReminderDateUnreadable, "дата «%1» не читается", "the date \"%1\" does not read as dd.MM.yyyy"},
    {msg::kReminderNotRegularFile, "это не обычный файл", "not a regular file"},
    {msg::kCannotRemoveReminder, "Не удаётся удалить файл \"%1\".", "cannot remove \"%1\""},
    {msg::kReminderDamaged,
     "Напоминание не читается (%1). Показано то, что удалось прочитать: выберите день в календаре и сохраните или "
     "снимите «Включить» и сохраните, чтобы выключить напоминание.",
     nullptr},
    {msg::kReminderChooseDate, "Дата напоминания не прочитана: выберите день в календаре.", nullptr},
    {msg::kReminderNoNote, "Заметка для напоминания не выбрана.", nullptr},
    {msg::kReminderHourNotANumber, "час «%1» не число", "the hour \"%1\" is not a number"},
    {msg::kReminderMinuteNotANumber, "минута «%1» не число", "the minute \"%1\" is not a number"},
    {msg::kPictureExtensionNotStorable,
     "Файл \"%1\" нельзя взять в заметку: в его расширении есть разделитель пути, \"..\", управляющий знак или "
     "буква, которой нет в кодировке настроек заметки.",
     nullptr},
    {msg::kSaveViewedPicture, "Сохранить картинку в заметке?", nullptr},
    {msg::kNoteSearchWrapped, "Достигнут конец заметки, поиск продолжен с начала.", nullptr},
    {msg::kNoteSearchNotFound, "В заметке не найдено: %1", nullptr},
    {msg::kTreeSearchWrapped, "Достигнут конец дерева, поиск продолжен с начала.", nullptr},
    {msg::kTreeSearchNotFound, "В дереве не найдено: %1", nullptr},
    {msg::kNoteSavedNow, "Сохранено", nullptr},
    {msg::kDontShowAgain, "Не показывать больше", nullptr},
    {msg::kResetOptionsAsk,
     "Вернуть все настройки к начальным значениям?\n\n"
     "Цвета, шрифты и размеры дерева и заметки, формат RTF, открытие последней заметки, обновление по сети, "
     "панель быстрого доступа (её четыре ячейки очистятся), автозапуск, запрос пароля после блокировки, "
     "сообщение «Error init audio!» и язык (English) станут начальными.",
     nullptr},
    {msg::kOptionsResetDone,
     "Настройки сброшены: цвета, шрифты и размеры дерева и заметки, формат RTF, открытие последней заметки, "
     "обновление по сети, панель быстрого доступа и её четыре ячейки, автозапуск, запрос пароля после блокировки, "
     "сообщение «Error init audio!», язык (English).\n\nОкно программы примет их при следующем запуске.",
     nullptr},
    {msg::kUpdateDownload, "Скачать новую версию:", nullptr},
    {msg::kCloseButton, "Закрыть", nullptr},
    {msg::kBackupIncomplete, "Бэкап сделан не полностью: не удалось скопировать %1", nullptr},
    {msg::kCatalogueMerged, "Другая копия программы изменила каталог: её изменения и наши объединены.", nullptr},
    {msg::kCatalogueMergeClashes,
     "Другая копия программы изменила каталог; у %1 узлов обе копии изменили одно и то же, оставлено наше: %2",
     nullptr},
    {msg::kFoundNotesCategory, "Найденные заметки", nullptr},
    {msg::kNotesAdopted, "Заметки, которых не было в каталоге, добавлены в «%1» (%2): %3", nullptr},
    {msg::kConflictCaption, "%1 (конфликт %2)", nullptr},
    {msg::kNoteConflictKept,
     "Заметку «%1» изменила и другая копия программы. Её версия сохранена рядом как «%2», ваша записана в «%1».",
     nullptr},
    {msg::kCatalogueSetMixed,
     "Файлы каталога из разных сохранений (не совпадают с test.sum: %1): синхронизация ещё не закончена. Каталог будет "
     "прочитан снова, файлы не перезаписываются.",
     nullptr},
    {msg::kOtherTreeDropsMany,
     "Другая копия программы (или синхронизация) убрала из каталога сразу %1 узлов из %2. Применить это? "
     "«Нет» оставит наш каталог, и он будет записан снова.",
     nullptr},
    {msg::kOtherTreeWithoutNoteFolders,
     "Каталог другой копии называет %1 заметок, а папки base нет или она пуста (сетевая папка не подключена или "
     "синхронизация ещё идёт). Применить его? «Нет» оставит наш каталог.",
     nullptr},
    {msg::kSyncConflictsFound,
     "Синхронизация оставила конфликтные копии; они сохранены, ничего не потеряно (исходные файлы перенесены в "
     "deleted/sync-conflicts): %1",
     nullptr},
    {msg::kSyncCatalogueCopyMerged, "копия каталога (%1): добавлено узлов: %2, расхождений в названиях: %3", nullptr},
    {msg::kSyncCatalogueCopySetAside, "копия каталога без пары (%1) отложена без слияния", nullptr},
    {msg::kKeptNotesRestored,
     "Другая копия программы удалила заметки, изменённые здесь; они оставлены и возвращены из архива: %1", nullptr},
    {msg::kTrashTitle, "Корзина", nullptr},
    {msg::kTrashNoteIdInUse, "Заметка «%1» (%2) уже есть в каталоге: восстановление её не перезапишет.", "The note \"%1\" (%2) is in the catalogue already: a restore never writes over it."},
    {msg::kTrashDeleteForGood, "Удалить «%1» из корзины навсегда?", nullptr},
    {msg::kTrashRestoreChildren, "Вместе с «%1» были удалены вложенные заметки (%2). Восстановить и их?", nullptr},
    {msg::kTrashMoveFailed, "Не удалось вернуть папку заметки в base: %1", "The note's folder could not go back into base: %1"},
    {msg::kTrashArchiveFailed, "Не удалось скопировать заметку в deleted: %1", "The note could not be copied into deleted: %1"},
    {msg::kTrashColumns, "Название;Удалена;Размер;Защищена;Где была", nullptr},
    {msg::kTrashRestore, "Восстановить", nullptr},
    {msg::kTrashDeleteButton, "Удалить навсегда", nullptr},
    {msg::kTrashSearch, "Поиск по названию", nullptr},
    {msg::kTrashProtectedPreview, "Заметка защищена паролем. Введите пароль, чтобы увидеть текст.", nullptr},
    {msg::kTrashShowText, "Показать текст", nullptr},
    {msg::kTrashWrongPassword, "Неверный пароль", nullptr},
    {msg::kTrashTopLevel, "(верхний уровень)", nullptr},
    {msg::kTrashYes, "да", nullptr},
    {msg::kHistoryTitle, "История заметки «%1»", nullptr},
    {msg::kHistoryColumns, "Время;Размер;Защищена", nullptr},
    {msg::kHistoryRestore, "Восстановить эту версию", nullptr},
    {msg::kHistoryRestoreAsk, "Заменить текст заметки версией от %1? Текущий текст сохранится в истории.", nullptr},
    {msg::kHistoryEmpty, "У заметки ещё нет сохранённых версий.", nullptr},
    {msg::kHistoryVersionLabel, "Версия от %1", nullptr},
    {msg::kHistoryCurrentLabel, "Текущий текст", nullptr},
    {msg::kHistoryNeedsPassword, "Эта версия защищена другим паролем.", nullptr},
    {msg::kBackupsTitle, "Резервные копии", nullptr},
    {msg::kBackupsColumns, "Дата;Папка;Заметок", nullptr},
    {msg::kBackupsRestoreAsNew, "Восстановить как новую заметку", nullptr},
    {msg::kBackupsRestoreOver, "Восстановить поверх текущей", nullptr},
    {msg::kBackupsRestoreAll, "Восстановить весь каталог", nullptr},
    {msg::kBackupsRestoreOverAsk, "Заменить текст заметки «%1» текстом из копии от %2? Текущий текст сохранится в истории заметки.", nullptr},
    {msg::kBackupsRestoreAllAsk, "Заменить весь каталог копией от %1? Текущий каталог сначала сохранится как новая резервная копия.", nullptr},
    {msg::kBackupsProtectedPreview, "Заметка защищена паролем.", nullptr},
    {msg::kStrongSealWontOpen, "Неверный пароль или файл повреждён.", "wrong password or damaged file"},
    {msg::kStrongSealUnavailable, "Строгая защита недоступна: не хватает памяти или не запускается libsodium.",
     "strong protection is unavailable (out of memory, or libsodium does not start)"},
    {msg::kStrengthenProtection, "Усилить защиту", nullptr},
    {msg::kStrengthenAsk,
     "Защитить заметку строгой защитой? Копии программы, которые знают только прежнюю защиту, её не откроют.", nullptr},
    {msg::kAlreadyStrong, "Заметка уже под строгой защитой.", "the note already has strong protection"},
    {msg::kStrengthened, "Заметка теперь под строгой защитой.", nullptr},
    {msg::kExportTitle, "Экспорт заметок", nullptr},
    {msg::kExportFormatLabel, "Формат:", nullptr},
    {msg::kExportFormatText, "Текст (папка на заметку, note.txt)", nullptr},
    {msg::kExportFormatHtml, "HTML (папка на заметку, note.html)", nullptr},
    {msg::kExportFormatMarkdown, "Markdown (.md, дерево папками)", nullptr},
    {msg::kExportFormatSite, "Сайт для браузера (index.html)", nullptr},
    {msg::kExportFolderLabel, "Новая папка:", nullptr},
    {msg::kExportChooseFolder, "Выбрать…", nullptr},
    {msg::kExportPasswordLabel, "Пароль защищённых заметок (необязательно):", nullptr},
    {msg::kExportStart, "Экспортировать", nullptr},
    {msg::kExportProgress, "Экспорт: %1 из %2", nullptr},
    {msg::kExportDone, "Экспортировано заметок: %1 в %2. Защищённых пропущено: %3, не прочитано: %4.", nullptr},
    {msg::kExportCancelled, "Экспорт прерван, папка не создана.", nullptr},
    {msg::kExportFailed, "Экспорт не удался, папка не создана: %1", nullptr},
    {msg::kExportSiteContents, "Содержание", nullptr},
    {msg::kExportNoteProtected, "Заметка защищена паролем и не выгружена.", nullptr},
    {msg::kExportNoteUnreadable, "Заметку не удалось прочитать.", nullptr},
    {msg::kExportFolderNotEmpty, "Папка «%1» не пуста. Экспорт создаёт новую папку: укажите имя новой или пустой папки.", nullptr},
    {msg::kExportWarnings, "Предупреждения:", nullptr},
};
// The lookup halves the table: an entry out of order would never be found.
static_assert(std::is_sorted(std::begin(kTexts), std::end(kTexts),
                             [](const MessageText& a, const MessageText& b) { return a.id < b.id; }));

// The one place where an identifier becomes a row, used by both text lookups so that they agree on
// which messages exist. The result points into the constant table: it stays valid for the whole
// run and the caller must not free it. Every int is acceptable, negative ones included, because
// the number is only compared and never used as an index. An unknown number gives null, which each
// caller has to test before reading a column.
const MessageText* Find(int id) {
    // Finds the first row whose identifier is not smaller than the wanted one. The comparison
    // takes a row on the left and a bare number on the right, the argument order lower_bound uses,
    // so no dummy row has to be built for the search. Each step halves what is left: a table of
    // 200 rows needs about eight comparisons.
    const auto it = std::lower_bound(std::begin(kTexts), std::end(kTexts), id,
                                     [](const MessageText& t, int wanted) { return t.id < wanted; });
    // The row found is only the nearest one from above, so its number still has to match. With
    // rows 10, 20 and 30, asking for 20 stops at 20 and returns it; asking for 25 stops at 30 and
    // returns null; asking for 40 runs to the end. The end test must come first, because in that
    // last case there is no row whose id could be read.
    return it != std::end(kTexts) && it->id == id ? it : nullptr;
}

}  // namespace

// Gives the Russian text as a new QString that the caller owns and may change or fill in without
// touching the table. Nothing is cached, so each call searches and decodes again. An unknown
// identifier is not reported as an error: it comes back as a null QString, for which isEmpty() is
// true.
QString BuiltInText(int id) {
    // Null here means that the number has no row, which the next line turns into a null string.
    // The Russian column itself needs no such test, since each row fills it.
    const MessageText* text = Find(id);
    // The limit counts QString's UTF-16 units, not bytes, and therefore has to follow the
    // decoding: a Cyrillic letter takes two bytes in UTF-8 but one unit here, so 600 such letters,
    // 1200 bytes, pass whole, while a text of 1100 units would lose its last 77. Cutting the bytes
    // first could split a letter. Only the text from the table is limited; whatever the caller
    // later puts in place of %1 can make the message longer.
    return text ? QString::fromUtf8(text->russian).left(1023) : QString();
}

// Gives the English text as the raw literal, with no copy, no decoding and no length limit, unlike
// the Russian lookup. The pointer stays valid until the process ends and must not be freed. There
// is no fallback to Russian, so a caller that wants one has to ask for it separately.
const char* CliText(int id) {
    // The same search as for the Russian text, so a message has to have its row, Russian text
    // included, before it can have an English one.
    const MessageText* text = Find(id);
    // Null has two causes that the caller cannot tell apart: the number has no row, or its row has
    // no English text. kDeleteNote gives null for the second reason, while kFileNotFound gives its
    // text with %1 still in it. Test the result before building a string from it.
    return text ? text->cli : nullptr;
}

// Lists the identifier of every row, in the table's ascending order, for callers that need to walk
// through all messages. The result is an array with its length stored through count, not a list
// closed by an end mark, so the length must be used to stop. count is written without a test and
// must not be null. The array belongs to this function: it is read-only and not to be freed.
const int* MessageIds(int* count) {
    // Built by the first call and kept for the rest of the run. Being static is what allows a
    // pointer into it to be returned: an ordinary local array would be gone by then. The language
    // runs this initialiser once, even if several threads make the first call together, and later
    // calls skip the loop.
    static const auto ids = [] {
        // The numbers in the table lie between text pointers, so they cannot be handed out as a
        // plain run of int and are copied into an array of their own. Its length is taken from the
        // table at compile time and follows it when rows are added or removed.
        std::array<int, std::size(kTexts)> all{};
        // Copies position by position, so entry i of the result is the number of row i and the
        // order checked at compile time carries over. Both arrays have the same length, which
        // keeps the index within the table too.
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = kTexts[i].id;
        return all;
    }();
    *count = int(ids.size());
    // Each call returns this same address, so a caller may keep the pointer, together with the
    // count, for as long as the process runs.
    return ids.data();
}

}  // namespace korvel
