#pragma once
// Ledgrin's main window: the certificates in four lists by state (open, waiting, confirmed,
// rejected), the free-text search over them, the summary of the selected certificate, and the
// menus, toolbar and popup menu that lead to the operations on them.
#include "certlistmodel.h"

#include <QDialog>
#include <QMainWindow>

#include <functional>
#include <memory>

class CertContext;
struct LedgrinActions;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;
class QTextBrowser;
class QToolButton;
class QTreeView;
class TGenericSertificate;

class TdfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    // Checks the exporter data and signature picture (which may ask and open the settings). The
    // actions whose work lies outside the window are given; it shows them and switches them on
    // and off with the tab.
    TdfrmMain(CertContext &context, const LedgrinActions &actions, QWidget *parent = nullptr);
    ~TdfrmMain() override;

    void RefreshOpenList();
    void RefreshWaitingList();
    void RefreshConfirmedList();
    void RefreshRejectedList();
    void RefreshAllLists();
    // The certificate selected in the list of the active tab, or none (with the information box
    // "Vel eina linju í yvirlitinum fyrst" when asked to tell).
    TGenericSertificate *SelectedCertificate(bool tell);
    bool MatchesSearch(const TGenericSertificate &certificate) const;
    void ShowSummary();
    // After the editor has saved a certificate: its row, when the active list shows it, is selected
    // again (a refill forgets the selection), and the summary pane shows its figures as saved.
    void FollowCertificate(const QString &id, int occurrence);
    void CheckExporterData(bool registrationRequired);
    void CheckExporterSignature();

    CertListModel *listModel(CertList list) const { return m_models[int(list)]; }
    QTreeView *listView(CertList list) const { return m_views[int(list)]; }
    QStringList tempHtmlFiles() const { return m_tempHtmlFiles; }

signals:
    // A double-click on the open list asks to edit the certificate, on any other list to show it in
    // the print preview: by id and Occurrence (which of them, where a copied file repeats an id).
    void editRequested(const QString &id, int occurrence);
    void previewRequested(const QString &id, int occurrence);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildActions();
    void buildMenus();
    void buildToolbar(QWidget *header);
    void buildLists();
    void buildStatusBar();
    void tabChanged();
    void searchToggled(bool down);
    void doubleClicked(CertList list);
    void popupMenu(CertList list, const QPoint &pos);
    void refillList(CertList list);
    void refillAllLists();
    void showSummaryOf(const TGenericSertificate &certificate);
    void ensureSnapshot();
    void showAbout();
    void openSettings();
    // Runs a handler and shows what it raises, as the window's error handler does.
    void guarded(const std::function<void()> &work);
    QAction *action(const char *name, const QString &text, const QString &hint = {});

    CertContext &m_context;
    const LedgrinActions &m_actions;
    CertListModel::Snapshot m_snapshot;
    CertListModel *m_models[4] = {};
    QTreeView *m_views[4] = {};
    QTabWidget *m_pages = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_findPanel = nullptr;
    QLineEdit *m_find = nullptr;
    QToolButton *m_findButton = nullptr;
    QTextBrowser *m_browser = nullptr;
    QLabel *m_status[4] = {};
    QMenu *m_popup = nullptr;
    QAction *m_search = nullptr, *m_settings = nullptr, *m_showToolbar = nullptr;
    QStringList m_tempHtmlFiles;
    QList<QPair<QAction *, QAction *>> m_popupMirrors; // popup entry, toolbar action
    bool m_shownOnce = false;
};

// The about box "Um skipanina".
class TfrmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget *parent = nullptr);
};
