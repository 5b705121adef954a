#pragma once
// The paragraph commands of the editor's context menu: bulleted and numbered
// lists and the alignment of the selected paragraphs. They change the
// document only; the note session counts that as an edit and the autosave
// writes it.
#include <QObject>
#include <QTextListFormat>

class QAction;
class QMenu;
class QTextEdit;
class QToolButton;

namespace korvel {

class ParagraphCommands : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QTextEdit* editor = nullptr;
        QMenu* menu = nullptr;        // the editor's context menu; gets the submenu
        QToolButton* bold = nullptr;  // stands for all formatting: off in plain mode
    };
    ParagraphCommands(const Controls& controls, QObject* parent);

    // The selected paragraphs become one list of the style; when they all are
    // items of such a list already, plain paragraphs again.
    void ToggleList(QTextListFormat::Style style);
    // The selected paragraphs, list items or not, take the alignment.
    void Align(Qt::Alignment alignment);

private:
    bool formatting() const;
    // As the menu opens: on only in rich mode, checked as the caret's paragraph is.
    void syncMenu();

    Controls ui_;
    QAction* bullets_ = nullptr;
    QAction* numbers_ = nullptr;
    QAction* left_ = nullptr;
    QAction* centre_ = nullptr;
    QAction* right_ = nullptr;
    QAction* justify_ = nullptr;
};

}  // namespace korvel
