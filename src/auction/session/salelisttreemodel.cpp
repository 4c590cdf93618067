/*
 * Holds each of the three sale-list trees as a flat vector of nodes, node 0 being the invisible
 * root, and serves them to Qt views through QAbstractItemModel. Rebuild walks the merged list's
 * blocks and, through the add helpers, appends nodes parent first; add gives each node its row,
 * level, path key and id, and that id is the internal id every QModelIndex carries. index, parent
 * and rowCount only read the vector, so the structure holds until the next Rebuild. Figures are
 * read fresh through Cells, which caches the last node asked for until Rebuild, RefreshFigures or
 * ForgetFigures drops it.
 */
#include "salelisttreemodel.h"

#include "shared/Pelmor_errors.h"

#include <utility>

namespace {

// A ref at block or article level; article stays -1 for a node standing for a whole block.
SaleNodeRef nodeRef(SaleNodeKind kind, int block, int article = -1)
{
    SaleNodeRef ref;
    ref.kind = kind;
    ref.block = block;
    ref.article = article;
    return ref;
}

} // namespace

SaleTreeModel::SaleTreeModel(SaleTree tree, QObject *parent) : QAbstractItemModel(parent), m_tree(tree)
{
    // Node 0 must exist before any index is asked for, since an invalid index maps to it.
    m_nodes.emplace_back();
}

int SaleTreeModel::add(int parent, const SaleNodeRef &ref, const QString &keyPart)
{
    // Row is the parent's child count before this append and level the parent's plus one, so
    // top-level nodes (the root sits at -1) are at level 0. The key extends the parent's key with
    // '/', e.g. block b3, article a12, telephone group t, place p5, line l88 give
    // "b3/a12/t/p5/l88". QHash::insert replaces an earlier id under the same key, so IndexOfKey
    // finds the last node added with it.
    Node node;
    node.ref = ref;
    node.parent = parent;
    node.row = int(m_nodes[size_t(parent)].children.size());
    node.level = m_nodes[size_t(parent)].level + 1;
    node.key = parent == 0 ? keyPart : m_nodes[size_t(parent)].key + QLatin1Char('/') + keyPart;
    const int id = int(m_nodes.size());
    m_byKey.insert(node.key, id);
    m_nodes.push_back(std::move(node));
    m_nodes[size_t(parent)].children.push_back(id);
    return id;
}

void SaleTreeModel::Rebuild(const TMergedSaleList *list, bool mackerel, const ScreenFormat &format)
{
    // The reset opens before the nodes are cleared so no view reads a half-built vector; the
    // cached node goes too, since its id may name another node afterwards.
    beginResetModel();
    m_list = list;
    m_mackerel = mackerel;
    m_format = format;
    m_nodes.clear();
    m_nodes.emplace_back();
    m_byKey.clear();
    m_lineCount = 0;
    m_cachedNode = -1;
    try {
        // Each view takes only the blocks of its own kind and passes over the others; a null list
        // leaves only the root.
        for (int b = 0; list && b < list->Count(); ++b) {
            switch (list->Items(b).Kind) {
            case 0:
                if (m_tree == SaleTree::MainSpecies)
                    addMainBlock(b);
                break;
            case 1:
                if (m_tree == SaleTree::SaleList)
                    addSaleBlock(b);
                break;
            case 2:
                if (m_tree == SaleTree::Cancelled)
                    addCancelledBlock(b);
                break;
            default:
                throw EAppError(QStringLiteral("Wrong ArticleType"));
            }
        }
    } catch (...) {
        // The reset is closed before rethrowing, so views match the nodes added up to the block of
        // unknown kind.
        endResetModel();
        throw;
    }
    endResetModel();
}

void SaleTreeModel::RefreshFigures()
{
    m_cachedNode = -1;
    // Only the root: there are no rows to signal.
    if (m_nodes.size() <= 1)
        return;
    // One range over the top rows: a view repaints its whole viewport for a change of several
    // rows, deeper rows included. A signal per parent would cost thousands of signals per purchase
    // on a busy day for the same repaint.
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void SaleTreeModel::addMainBlock(int b)
{
    // One top-level node per article, its telephone lines below and, for sampled lines, their
    // details. Null lot entries are skipped and not counted.
    const TArticleList &block = m_list->Items(b);
    for (int a = 0; a < block.Count(); ++a) {
        const TArticle &article = block.Items(a);
        const int species = add(0, nodeRef(SaleNodeKind::MainSpecies, b, a), QStringLiteral("m%1").arg(article.FishId));
        for (int i = 0; i < article.TLFLots.Count(); ++i) {
            const TTLFSaleLine *line = article.TLFLots.Items(i);
            if (!line)
                continue;
            SaleNodeRef ref = nodeRef(SaleNodeKind::MainLine, b, a);
            ref.lineKey = line->Key();
            const int node = add(species, ref, QStringLiteral("l%1").arg(line->Id()));
            ++m_lineCount;
            if (line->Sampled())
                addDetails(node, *line, SaleNodeKind::MainDetail, b, a);
        }
    }
}

void SaleTreeModel::addSaleBlock(int b)
{
    const TArticleList &block = m_list->Items(b);
    // A block node, then article nodes each with a telephone group "t" and a floor group "g" when
    // it has such lots; after the block a separator node is added as a top-level sibling.
    const int blockNode = add(0, nodeRef(SaleNodeKind::Block, b), QStringLiteral("b%1").arg(block.FishGroupId));
    for (int a = 0; a < block.Count(); ++a) {
        const TArticle &article = block.Items(a);
        const int articleNode = add(blockNode, nodeRef(SaleNodeKind::Article, b, a), QStringLiteral("a%1").arg(article.FishId));
        if (article.TLFLots.Count() > 0)
            addTelephoneLots(articleNode, b, a);
        if (article.GOLVLots.Count() > 0)
            addFloorLots(articleNode, b, a);
    }
    add(0, nodeRef(SaleNodeKind::Separator, b), QStringLiteral("x%1").arg(block.FishGroupId));
}

void SaleTreeModel::addCancelledBlock(int b)
{
    // Every telephone line of a cancelled block becomes a top-level node, without grouping.
    const TArticleList &block = m_list->Items(b);
    for (int a = 0; a < block.Count(); ++a) {
        const TArticle &article = block.Items(a);
        for (int i = 0; i < article.TLFLots.Count(); ++i) {
            if (const TTLFSaleLine *line = article.TLFLots.Items(i)) {
                SaleNodeRef ref = nodeRef(SaleNodeKind::CancelledLine, b, a);
                ref.lineKey = line->Key();
                add(0, ref, QStringLiteral("c%1").arg(line->Id()));
                ++m_lineCount;
            }
        }
    }
}

namespace {

// Items grouped by a value, groups in the order their value is first met.
template <class Key, class Item>
struct FirstMetGroups
{
    QList<std::pair<Key, QList<Item>>> groups;
    void add(const Key &key, Item item)
    {
        // A linear search over the groups, so each add costs the number of groups so far; a key
        // met again joins its group at the end, keeping the items' order.
        for (auto &g : groups)
            if (g.first == key) {
                g.second.append(item);
                return;
            }
        groups.append({key, {item}});
    }
};

} // namespace

void SaleTreeModel::addTelephoneLots(int parent, int b, int a)
{
    const TArticle &article = m_list->Items(b).Items(a);
    const int lots = add(parent, nodeRef(SaleNodeKind::TelephoneLots, b, a), QStringLiteral("t"));
    // Lines are grouped by their landing's place id, places in the order first met in the lot
    // list, lines in list order within each place.
    FirstMetGroups<qint32, const TTLFSaleLine *> places;
    for (int i = 0; i < article.TLFLots.Count(); ++i)
        if (const TTLFSaleLine *line = article.TLFLots.Items(i))
            places.add(line->Landing()->PlaceId(), line);
    for (const auto &[placeId, lines] : std::as_const(places.groups)) {
        SaleNodeRef placeRef = nodeRef(SaleNodeKind::TelephonePlace, b, a);
        placeRef.placeId = placeId;
        const int place = add(lots, placeRef, QStringLiteral("p%1").arg(placeId));
        for (const TTLFSaleLine *line : lines) {
            SaleNodeRef ref = nodeRef(SaleNodeKind::TelephoneLine, b, a);
            ref.lineKey = line->Key();
            const int node = add(place, ref, QStringLiteral("l%1").arg(line->Id()));
            ++m_lineCount;
            if (line->Sampled())
                addDetails(node, *line, SaleNodeKind::SaleDetail, b, a);
        }
    }
}

void SaleTreeModel::addFloorLots(int parent, int b, int a)
{
    const TArticle &article = m_list->Items(b).Items(a);
    const int lots = add(parent, nodeRef(SaleNodeKind::FloorLots, b, a), QStringLiteral("g"));
    FirstMetGroups<qint32, const TSaleLineGOLV *> places;
    for (int i = 0; i < article.GOLVLots.Count(); ++i)
        if (const TSaleLineGOLV *line = article.GOLVLots.Items(i))
            places.add(line->PlaceId, line);
    for (const auto &[placeId, lines] : std::as_const(places.groups)) {
        SaleNodeRef placeRef = nodeRef(SaleNodeKind::FloorPlace, b, a);
        placeRef.placeId = placeId;
        const int place = add(lots, placeRef, QStringLiteral("p%1").arg(placeId));
        // Floor lots nest one level deeper than telephone lots: place, then catch method name,
        // then line.
        FirstMetGroups<QString, const TSaleLineGOLV *> methods;
        for (const TSaleLineGOLV *line : lines)
            methods.add(line->CatchMethodName, line);
        for (const auto &[name, methodLines] : std::as_const(methods.groups)) {
            SaleNodeRef methodRef = placeRef;
            methodRef.kind = SaleNodeKind::FloorCatchMethod;
            methodRef.catchMethod = name;
            const int method = add(place, methodRef, QStringLiteral("c") + name);
            for (const TSaleLineGOLV *line : methodLines) {
                SaleNodeRef ref = nodeRef(SaleNodeKind::FloorLine, b, a);
                ref.floorLineNo = line->LineNo;
                // A floor line is keyed by its PartiId while its ref finds it by LineNo.
                const int node = add(method, ref, QStringLiteral("f%1").arg(line->PartiId));
                ++m_lineCount;
                // Each sub-line node copies its line's ref and adds its index, which is also its
                // key part; sub-lines don't add to m_lineCount.
                for (int s = 0; s < int(line->SubLines.size()); ++s) {
                    SaleNodeRef sub = ref;
                    sub.kind = SaleNodeKind::FloorSubLine;
                    sub.subLine = s;
                    add(node, sub, QStringLiteral("s%1").arg(s));
                }
            }
        }
    }
}

void SaleTreeModel::addDetails(int parent, const TTLFSaleLine &line, SaleNodeKind kind, int b, int a)
{
    // Detail nodes carry their line's key in lineKey and differ only by detailId; they don't add
    // to the line count.
    for (const auto &detail : line.Details()) {
        SaleNodeRef ref = nodeRef(kind, b, a);
        ref.lineKey = line.Key();
        ref.detailId = detail->Id();
        add(parent, ref, QStringLiteral("d%1").arg(detail->Id()));
    }
}

int SaleTreeModel::nodeOf(const QModelIndex &index) const
{
    // An invalid index stands for the root, node 0.
    return index.isValid() ? int(index.internalId()) : 0;
}

const SaleNodeRef &SaleTreeModel::Ref(const QModelIndex &index) const
{
    return m_nodes[size_t(nodeOf(index))].ref;
}

SaleNodeCells SaleTreeModel::Cells(const QModelIndex &index) const
{
    const int node = nodeOf(index);
    // The root, and a model without a list, have no cells.
    if (node == 0 || !m_list)
        return {};
    // Views ask one row for many roles and columns in a row, so only a change of node recomputes.
    if (node != m_cachedNode) {
        m_cached = SaleNodeCellsOf(*m_list, m_nodes[size_t(node)].ref, m_mackerel, m_format);
        m_cachedNode = node;
    }
    return m_cached;
}

QString SaleTreeModel::Key(const QModelIndex &index) const
{
    return m_nodes[size_t(nodeOf(index))].key;
}

QModelIndex SaleTreeModel::IndexOfKey(const QString &key) const
{
    const auto it = m_byKey.constFind(key);
    if (it == m_byKey.constEnd())
        return {};
    // Keys name nodes rather than cells, so the index found is in column 0.
    return createIndex(m_nodes[size_t(*it)].row, 0, quintptr(*it));
}

QModelIndex SaleTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const Node &p = m_nodes[size_t(nodeOf(parent))];
    if (row < 0 || row >= int(p.children.size()) || column < 0 || column >= columnCount())
        return {};
    // The internal id is the child's node number, which nodeOf reads back.
    return createIndex(row, column, quintptr(p.children[size_t(row)]));
}

QModelIndex SaleTreeModel::parent(const QModelIndex &child) const
{
    const int node = nodeOf(child);
    if (node == 0)
        return {};
    const int p = m_nodes[size_t(node)].parent;
    // A top-level node's parent is the root, which Qt represents by an invalid index.
    if (p <= 0)
        return {};
    return createIndex(m_nodes[size_t(p)].row, 0, quintptr(p));
}

int SaleTreeModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 carries children, as Qt tree views expect.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(m_nodes[size_t(nodeOf(parent))].children.size());
}

int SaleTreeModel::columnCount(const QModelIndex &) const
{
    return int(SaleTreeColumns(m_tree).size());
}

QVariant SaleTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // A column past the cells' texts gives an empty string through value().
        return Cells(index).texts.value(index.column());
    case Qt::TextAlignmentRole: {
        // Numbers and dates end at the column's right edge; names, catch method and landing place
        // start at its left.
        const bool text = index.column() == 0 || (m_tree == SaleTree::SaleList && index.column() >= 6)
                          || (m_tree == SaleTree::Cancelled && index.column() == 1);
        return (text ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter).toInt();
    }
    case ShadeRole: return int(Cells(index).shade);
    case BoldRole: return Cells(index).bold;
    case ItalicRole: return Cells(index).italic;
    case StarRole: return Cells(index).star;
    case SampledRole: return Cells(index).sampled;
    case SeparatorRole: return Cells(index).separator;
    case SecondTextRole: return Cells(index).second;
    // Level and key come from the node itself, without computing cells.
    case LevelRole: return m_nodes[size_t(nodeOf(index))].level;
    case KeyRole: return Key(index);
    default: return {};
    }
}

QVariant SaleTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    const QList<SaleColumn> columns = SaleTreeColumns(m_tree);
    if (section < 0 || section >= columns.size())
        return {};
    return QString::fromUtf8(columns.at(section).title);
}
