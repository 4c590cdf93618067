// The data grid over a large table: the first paint of 10,000 rows, scrolling through them page
// by page, and CopyGrid of 10,000 rows x 14 columns as text and HTML (and of 20,000 rows, to show
// that the copy grows in proportion to the rows: the ratio is printed). Targets: first paint and
// a page step well under 50 ms; the copy of 10,000 rows under one second.
#include "platform/datapackettable.h"
#include "platform/ui/xdbgrid.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <cstdio>

#include "support/benchtiming.h"

using benchtiming::bestMs;

namespace {

DataPacketTable makeTable(int rows, int columns)
{
    QList<DataPacketTable::Field> fields;
    for (int c = 0; c < columns; ++c)
        fields.append({QStringLiteral("Felt%1").arg(c), DataPacketTable::FieldType::String, 40});
    DataPacketTable t(fields);
    for (int r = 0; r < rows; ++r) {
        const int row = t.appendRow();
        for (int c = 0; c < columns; ++c)
            t.setValue(row, c, c % 3 == 0 ? QStringLiteral("Þórshavn & <%1>").arg(r) : QString::number(r * 7 + c));
    }
    return t;
}

double copyMs(int rows)
{
    DataPacketTable t = makeTable(rows, 14);
    DataPacketModel model(t);
    XDBGrid grid;
    grid.resize(1000, 600);
    grid.setModel(&model);
    return bestMs(3, [&] { grid.CopyGrid(); });
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);

    DataPacketTable t = makeTable(10000, 14);
    DataPacketModel model(t);
    double firstPaint = 0;
    {
        XDBGrid grid;
        grid.resize(1000, 600);
        const double start = benchtiming::threadCpuMs();
        grid.setModel(&model);
        grid.show();
        QImage image(grid.size(), QImage::Format_ARGB32);
        grid.render(&image);
        firstPaint = benchtiming::threadCpuMs() - start;

        QScrollBar *bar = grid.verticalScrollBar();
        int steps = 0;
        const double scroll = bestMs(1, [&] {
            for (int v = 0; v <= bar->maximum(); v += bar->pageStep()) {
                bar->setValue(v);
                grid.render(&image);
                ++steps;
            }
        });
        std::printf("first paint of 10,000 rows x 14:  %8.1f ms\n", firstPaint);
        std::printf("scroll through them (%d pages):   %8.1f ms, %.2f ms a page\n", steps, scroll, scroll / steps);
    }
    const double copy10 = copyMs(10000);
    const double copy20 = copyMs(20000);
    std::printf("CopyGrid 10,000 rows x 14:         %8.1f ms\n", copy10);
    std::printf("CopyGrid 20,000 rows x 14:         %8.1f ms (ratio %.2f)\n", copy20, copy20 / copy10);
    std::printf("clipboard text %lld characters, html %lld characters\n",
                qlonglong(QGuiApplication::clipboard()->text().size()),
                qlonglong(QGuiApplication::clipboard()->mimeData()->html().size()));
    return 0;
}
