#pragma once
// The three views of the sale-list frame as item models over the frame's merged list: the main
// species ("Høvuðsfiskasløg"), the whole sale list ("Sølulisti") and the cancelled landings
// ("Ógilda"). Nodes hold SaleNodeRef values (ids and keys, no pointers into the sale data), so a
// node whose line an update removed only shows nothing until the next Rebuild. Every node has a
// key made of its path (group, species, place, line ...), by which a view keeps its expanded
// nodes and selection across a rebuild.
#include "salelistcells.h"

#include <QAbstractItemModel>
#include <QHash>
#include <vector>

class SaleTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Roles {
        ShadeRole = Qt::UserRole + 1, // SoldShade as int
        BoldRole,
        ItalicRole,
        StarRole,
        SampledRole,
        SeparatorRole,
        SecondTextRole,
        LevelRole,
        KeyRole,
    };

    explicit SaleTreeModel(SaleTree tree, QObject *parent = nullptr);

    SaleTree Tree() const { return m_tree; }
    // Refills from the blocks of this view's kind (0 main species, 1 sale list, 2 cancelled) of the
    // list, which must outlive the model or the next Rebuild; nullptr empties the view. A block of
    // any other kind raises EAppError "Wrong ArticleType".
    void Rebuild(const TMergedSaleList *list, bool mackerel, const ScreenFormat &format = ScreenFormat::faroese());
    // The figures changed (a purchase): every row is drawn anew, the structure stays. Signals the
    // top rows only, which makes a view repaint everything it shows.
    void RefreshFigures();
    // As RefreshFigures, for the owner that repaints its views itself: a model-wide dataChanged
    // makes a tree view walk every row it has laid out, which on a busy day costs more than the
    // repaint it is for.
    void ForgetFigures() { m_cachedNode = -1; }
    // The telephone lines (and, in the sale list, the floor lines) shown: the page caption's count.
    int LineCount() const { return m_lineCount; }

    const SaleNodeRef &Ref(const QModelIndex &index) const;
    SaleNodeCells Cells(const QModelIndex &index) const;
    QString Key(const QModelIndex &index) const;
    QModelIndex IndexOfKey(const QString &key) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Node
    {
        SaleNodeRef ref;
        int parent = -1;
        int row = 0;
        int level = -1;
        std::vector<int> children;
        QString key;
    };
    int add(int parent, const SaleNodeRef &ref, const QString &keyPart);
    void addMainBlock(int block);
    void addSaleBlock(int block);
    void addCancelledBlock(int block);
    void addTelephoneLots(int parent, int block, int article);
    void addFloorLots(int parent, int block, int article);
    void addDetails(int parent, const TTLFSaleLine &line, SaleNodeKind kind, int block, int article);
    int nodeOf(const QModelIndex &index) const;

    const SaleTree m_tree;
    const TMergedSaleList *m_list = nullptr;
    bool m_mackerel = false;
    ScreenFormat m_format;
    std::vector<Node> m_nodes; // 0: the invisible root
    QHash<QString, int> m_byKey;
    int m_lineCount = 0;
    // The cells of the node drawn last: a row is asked for many roles and columns in a row.
    mutable int m_cachedNode = -1;
    mutable SaleNodeCells m_cached;
};
