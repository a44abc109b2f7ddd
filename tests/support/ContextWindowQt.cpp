// SPDX-License-Identifier: MIT
// A Qt Widgets window for the screen-context tests: the title "Drafts", a label, a focused line edit
// with a placeholder and a selection, and a password field. Qt exposes its tree on the accessibility bus
// when QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1.
//   --focus-password   the password field has the focus
//   --far-selection    a field has the focus whose text is as long as an int can count, with its last six
//                      characters ("ending") selected
//   --rows N           a list of N rows ("Row 0000001", ...) above the line edit
#include <QAccessibleWidget>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>
#include <QVBoxLayout>
#include <QWidget>
#include <limits>

namespace {

// The text of the far-selection field: "x" up to its last six characters.
class FarSelectionAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    static constexpr int length = std::numeric_limits<int>::max();
    static constexpr int selectionStart = length - 6;

    explicit FarSelectionAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::EditableText) {}

    void *interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    using QAccessibleWidget::text;

    void selection(int index, int *start, int *end) const override {
        *start = index == 0 ? selectionStart : -1;
        *end = index == 0 ? length : -1;
    }
    int selectionCount() const override { return 1; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return length; }
    void setCursorPosition(int) override {}
    // Never more than a reader could want at once: the whole text would not fit in memory.
    QString text(int start, int end) const override {
        start = std::clamp(start, 0, length);
        end = std::clamp(end, start, int(std::min<qint64>(length, qint64(start) + 100000)));
        QString text(end - start, u'x');
        for (int offset = std::max(start, selectionStart); offset < end; ++offset)
            text[offset - start] = QStringLiteral("ending")[offset - selectionStart];
        return text;
    }
    int characterCount() const override { return length; }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *start, int *end) const override {
        *start = offset;
        *end = offset + 1;
        return {};
    }
};

QAccessibleInterface *farSelectionFactory(const QString &, QObject *object) {
    if (object && object->objectName() == u"farSelection")
        return new FarSelectionAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Notes"));
    const bool focusPassword = QApplication::arguments().contains(QStringLiteral("--focus-password"));
    const bool farSelection = QApplication::arguments().contains(QStringLiteral("--far-selection"));
    const qsizetype rowsArgument = QApplication::arguments().indexOf(QStringLiteral("--rows"));
    const int rows = rowsArgument > 0 ? QApplication::arguments().value(rowsArgument + 1).toInt() : 0;
    QAccessible::installFactory(farSelectionFactory);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Drafts"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Quarterly report")));
    if (rows > 0) {
        // Its accessible reports every row as a child, however few are on screen.
        QStringList texts;
        texts.reserve(rows);
        for (int i = 1; i <= rows; ++i)
            texts.append(QStringLiteral("Row %1").arg(i, 7, 10, QLatin1Char('0')));
        auto *list = new QListView;
        list->setUniformItemSizes(true);
        list->setModel(new QStringListModel(texts, list));
        layout->addWidget(list);
    }
    auto *subject = new QLineEdit(QStringLiteral("the numbers look good"));
    subject->setPlaceholderText(QStringLiteral("Subject"));
    layout->addWidget(subject);
    auto *password = new QLineEdit(QStringLiteral("hunter2"));
    password->setEchoMode(QLineEdit::Password);
    layout->addWidget(password);
    QWidget *far = nullptr;
    if (farSelection) {
        far = new QWidget;
        far->setObjectName(QStringLiteral("farSelection"));
        far->setFocusPolicy(Qt::StrongFocus);
        far->setMinimumHeight(20);
        layout->addWidget(far);
    }

    window.resize(480, 240);
    window.show();
    window.activateWindow();
    (focusPassword ? password : far ? far : subject)->setFocus();
    subject->setSelection(12, 4); // "look"
    return QApplication::exec();
}
