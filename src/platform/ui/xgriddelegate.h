#pragma once
// The in-place editing of XDBGrid: the editor line with its button and drop-down lists, and the
// delegate that paints check-box and radio cells and puts the editor on a cell.
#include <QLineEdit>
#include <QListWidget>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

class XDBGrid;

// The pick list: a list window on the desktop that never takes the focus from the editor; typed
// characters search it from the start of its items.
class TxPopupListbox : public QListWidget
{
    Q_OBJECT
public:
    explicit TxPopupListbox(QWidget *owner);
    QString searchText() const { return m_search; }

signals:
    // A mouse button came up in the list: inside means the pointed item is chosen.
    void released(bool inside);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_search;
    qint64 m_lastKeyMs = 0;
};

class TxGridInplaceEdit : public QLineEdit
{
    Q_OBJECT
public:
    enum Style { Simple = 0, EllipsisButton = 1, PickList = 2, LookupList = 3 };
    explicit TxGridInplaceEdit(QWidget *parent = nullptr);
    ~TxGridInplaceEdit() override;

    int EditStyle() const { return m_style; }
    void setEditStyle(int style);
    int buttonWidth() const { return m_buttonWidth; }
    QRect buttonRect() const;
    bool buttonPressed() const { return m_buttonPressed; }

    // The list's items (pick list: the texts; lookup list: results with their keys).
    void setListItems(const QStringList &items, const QStringList &keys = {});
    void setDropWidth(int width) { m_dropWidth = width; }
    void setDropDownRows(int rows) { m_dropDownRows = rows; }
    // The lookup key of the record now, so the list opens on it.
    void setCurrentKey(const QString &key) { m_currentKey = key; }

    bool listVisible() const;
    TxPopupListbox *list() const { return m_list; }
    void DropDown();
    void CloseUp(bool accept);
    // The key chosen in a lookup list (empty when none was accepted).
    QString chosenKey() const { return m_chosenKey; }
    bool keyChosen() const { return m_keyChosen; }
    // The cell the editor was put on.
    QModelIndex cell() const { return m_cell; }
    void setCell(const QModelIndex &index) { m_cell = index; }

signals:
    void editButtonClick();
    // A list closed accepting a value: the delegate stores it at once.
    void valueAccepted();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool hasList() const { return m_style == PickList || m_style == LookupList; }
    int m_style = Simple;
    int m_buttonWidth = 16;
    int m_dropWidth = 0;
    int m_dropDownRows = 7;
    bool m_tracking = false;
    bool m_buttonPressed = false;
    QStringList m_items;
    QStringList m_keys;
    QString m_currentKey;
    QString m_chosenKey;
    bool m_keyChosen = false;
    QPersistentModelIndex m_cell;
    QPointer<TxPopupListbox> m_list;
};

class XGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit XGridDelegate(XDBGrid *grid);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // A text cell is as wide as its text, whole, plus the style's margins: a column of that width
    // (and its grid line) shows it uncut.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    // A cell whose whole text is drawn by this delegate's own rule (no picture, no check mark).
    static bool plainText(const QStyleOptionViewItem &option);
    int textMargin() const;
    // Stores the editor's text in its cell; false when the model refused it.
    bool post(TxGridInplaceEdit *editor, QAbstractItemModel *model, const QModelIndex &index) const;
    void paintCheckBox(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintRadio(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    XDBGrid *m_grid;
};
