// The entry list: the order of every column (a table of cases), the flag-group filters, the
// Have and Missing toggles, the quick filter, the view modes, column widths and order kept in
// the settings, and the tree's e-mail link to a database's author.

#include "ui/settings.h"
#include "ui/window/file_list_model.h"
#include "ui/window/mail_link.h"
#include "ui/window/main_frame.h"
#include "ui/window/system_view.h"
#include "window_testkit.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QTableView>
#include <QTest>

namespace
{

// Four entries whose names tie without regard to case, with and without publishers, with
// flags, genres and parts.
std::vector<KdbEntry> SortEntries()
{
    std::vector<KdbEntry> e(4);
    e[0].name = "beta";
    e[0].publisher = "Zed";
    e[0].genre = 3;
    e[0].part = "2|2";
    e[1].name = "Alpha";
    e[1].flags = "a";
    e[1].genre = 1;
    e[1].part = "1|2";
    e[2].name = "alpha";
    e[2].publisher = "acme";
    e[2].genre = 2;
    e[3].name = "Gamma";
    e[3].flags = "b";
    for (std::size_t i = 0; i < e.size(); ++i)
    {
        e[i].files.emplace_back("f" + std::to_string(i) + ".bin", "file " + std::to_string(i));
    }
    return e;
}

// The database positions of the list's rows, as entry letters (A is position 0).
QString Order(const CFileListModel* model)
{
    QString order;
    for (int row = 0; row < model->rowCount(); ++row)
    {
        order += QChar(u'A' + static_cast<char16_t>(model->EntryAt(row)));
    }
    return order;
}

struct Loaded
{
    std::unique_ptr<TempHome> home;
    std::unique_ptr<CMainFrame> frame;
    ScriptedPrompts* prompts = nullptr;
};

Loaded LoadSortEntries(const std::string& author = "Jane Doe <jane@example.org>",
                       const std::string& maker = "Acme", const std::string& ini = RenamingIni())
{
    Loaded l;
    l.home = std::make_unique<TempHome>(ini);
    l.home->Write("karvo.kdb",
                  ZipArchive({{maker + " Blaster", KdbText(maker, SortEntries(), author)}}));
    l.frame = OpenWindow(*l.home, 1, &l.prompts);
    return l;
}

} // namespace

class ListTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sortsByEveryRule_data();
    void sortsByEveryRule();
    void headerClicksToggleTheDirection();
    void flagGroupsHideAndCheck();
    void quickFilterNarrowsByName();
    void viewModesShowStandardNames();
    void columnsKeepWidthAndOrderAcrossStarts();
    void resetColumnsHidesTheLastFour();
    void emailLinkGoesToTheAuthor_data();
    void emailLinkGoesToTheAuthor();
    void mailLinkEncodesEveryPart();
};

void ListTest::sortsByEveryRule_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QString>("order");
    // Names tie on case; the tie goes to the flags (none before "a").
    QTest::newRow("name up") << 0 << true << "CBAD";
    QTest::newRow("name down") << 0 << false << "DABC";
    // Entries without a publisher come last in both directions, in database order.
    QTest::newRow("publisher up") << 3 << true << "CABD";
    QTest::newRow("publisher down") << 3 << false << "ACBD";
    // Flags by number; equal flags keep database order.
    QTest::newRow("flags up") << 7 << true << "ACBD";
    QTest::newRow("flags down") << 7 << false << "DBAC";
    // Parts never reorder.
    QTest::newRow("part up") << 8 << true << "ABCD";
    QTest::newRow("part down") << 8 << false << "ABCD";
    // Genres by number, not by name.
    QTest::newRow("genre up") << 18 << true << "DBCA";
    QTest::newRow("genre down") << 18 << false << "ACBD";
}

void ListTest::sortsByEveryRule()
{
    QFETCH(int, column);
    QFETCH(bool, ascending);
    QFETCH(QString, order);
    Loaded l = LoadSortEntries();
    CFileListModel* model = l.frame->FileView()->Model();
    QCOMPARE(model->rowCount(), 4);
    model->Sort(column, ascending);
    QCOMPARE(Order(model), order);
}

void ListTest::headerClicksToggleTheDirection()
{
    Loaded l = LoadSortEntries();
    CFileView* view = l.frame->FileView();
    CFileListModel* model = view->Model();
    // Right after the load the list is sorted by name, ascending; the first click sorts
    // ascending again, the next ones toggle.
    QCOMPARE(Order(model), QStringLiteral("CBAD"));
    QHeaderView* header = view->Table()->horizontalHeader();
    const auto click = [header](int column)
    {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, 5));
    };
    l.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(l.frame.get()));
    click(0);
    QCOMPARE(Order(model), QStringLiteral("CBAD"));
    click(0);
    QCOMPARE(Order(model), QStringLiteral("DABC"));
    click(0);
    QCOMPARE(Order(model), QStringLiteral("CBAD"));
    click(3);
    QCOMPARE(Order(model), QStringLiteral("CABD"));
    // A filter change keeps the order.
    l.frame->Action(CMainFrame::IdShowFirst + 1)->trigger();
    QCOMPARE(Order(model), QStringLiteral("CAB"));
}

void ListTest::flagGroupsHideAndCheck()
{
    Loaded l = LoadSortEntries();
    QAction* bad = l.frame->Action(32801);
    QAction* alt = l.frame->Action(32800);
    QVERIFY(bad->isChecked());
    bad->trigger();
    QVERIFY(!bad->isChecked());
    QCOMPARE(Order(l.frame->FileView()->Model()), QStringLiteral("CBA"));
    QCOMPARE(l.frame->PaneText(2), QStringLiteral("Entries: 4"));
    QCOMPARE(l.frame->PaneText(3), QStringLiteral("Entries Displayed: 3"));
    QCOMPARE(Settings().dwFlagMask[0] & 0x1E0u, 0u);
    alt->trigger();
    QCOMPARE(Order(l.frame->FileView()->Model()), QStringLiteral("CA"));
    bad->trigger();
    alt->trigger();
    QCOMPARE(Settings().dwFlagMask[0], 0xFFFFFFFFu);
    QCOMPARE(l.frame->PaneText(3), QStringLiteral("Entries Displayed: 4"));
    // The three groups without a command of their own follow the mask the same way.
    QAction* intro = l.frame->Action(32815);
    QVERIFY(intro->isChecked());
    intro->trigger();
    QCOMPARE(Settings().dwFlagMask[1] & 0x07FE0000u, 0u);
    QVERIFY(!intro->isChecked());
    // Have and Missing: nothing is present, so Missing off shows nothing.
    QAction* have = l.frame->Action(CMainFrame::IdHave);
    QAction* missing = l.frame->Action(CMainFrame::IdMissing);
    QVERIFY(have->isChecked() && missing->isChecked());
    have->trigger();
    QCOMPARE(l.frame->PaneText(3), QStringLiteral("Entries Displayed: 4"));
    missing->trigger();
    QCOMPARE(l.frame->PaneText(3), QStringLiteral("Entries Displayed: 0"));
    QCOMPARE(l.frame->PaneText(2), QStringLiteral("Entries: 4"));
    QVERIFY(!have->isChecked() && !missing->isChecked());
}

void ListTest::quickFilterNarrowsByName()
{
    Loaded l = LoadSortEntries();
    QLineEdit* quick = l.frame->FileView()->QuickFilter();
    QTest::keyClicks(quick, QStringLiteral("ALP"));
    QCOMPARE(Order(l.frame->FileView()->Model()), QStringLiteral("CB"));
    QCOMPARE(l.frame->PaneText(3), QStringLiteral("Entries Displayed: 2"));
    QCOMPARE(l.frame->PaneText(2), QStringLiteral("Entries: 4"));
    // On top of the flag filters.
    l.frame->Action(32800)->trigger();
    QCOMPARE(Order(l.frame->FileView()->Model()), QStringLiteral("C"));
    quick->clear();
    QCOMPARE(l.frame->PaneText(3), QStringLiteral("Entries Displayed: 3"));
    // A text no name holds shows nothing.
    quick->setText(QStringLiteral("zz"));
    QCOMPARE(l.frame->PaneText(3), QStringLiteral("Entries Displayed: 0"));
}

void ListTest::viewModesShowStandardNames()
{
    Loaded l = LoadSortEntries();
    CFileView* view = l.frame->FileView();
    CFileListModel* model = view->Model();
    const int row = 1; // "Alpha", with the alternate flag
    QCOMPARE(model->data(model->index(row, 0)).toString(), QStringLiteral("Alpha"));
    const std::pair<int, QListView::ViewMode> modes[] = {
        {CMainFrame::IdLargeIcons, QListView::IconMode},
        {CMainFrame::IdSmallIcons, QListView::ListMode},
        {CMainFrame::IdList, QListView::ListMode}};
    for (const auto& [id, mode] : modes)
    {
        l.frame->Action(id)->trigger();
        QVERIFY(l.frame->Action(id)->isChecked());
        QCOMPARE(view->ActiveView(), static_cast<QWidget*>(view->List()));
        QCOMPARE(view->List()->viewMode(), mode);
        const QString name = model->data(model->index(row, 0)).toString();
        QVERIFY(name.startsWith(QStringLiteral("Alpha [a]")));
        QCOMPARE(name, QString::fromStdString(l.frame->Engine().EntryName(model->EntryAt(row))));
    }
    l.frame->Action(CMainFrame::IdDetails)->trigger();
    QCOMPARE(view->ActiveView(), static_cast<QWidget*>(view->Table()));
    QCOMPARE(model->data(model->index(row, 0)).toString(), QStringLiteral("Alpha"));
}

void ListTest::columnsKeepWidthAndOrderAcrossStarts()
{
    Loaded l = LoadSortEntries();
    QTableView* table = l.frame->FileView()->Table();
    QHeaderView* header = table->horizontalHeader();
    // Nineteen columns shown ("Comments" has no width), in field order.
    int shown = 0;
    for (int column = 0; column < CFileListModel::kColumns; ++column)
    {
        shown += table->isColumnHidden(column) ? 0 : 1;
    }
    QCOMPARE(shown, 19);
    // "Country" dragged to the front, "Publisher" dragged to no width.
    header->moveSection(header->visualIndex(5), 0);
    header->resizeSection(3, 0);
    Settings().bChanged = 0;
    l.frame->close();
    QCOMPARE(Settings().bChanged, std::uint8_t{1});
    QCOMPARE(Settings().wColumns[3], std::uint16_t{0});
    QCOMPARE(Settings().wColumns[0], std::uint16_t{192});
    QVERIFY(SaveSettings());
    l.home->LoadSettings();
    CMainFrame again{std::make_unique<ScriptedPrompts>()};
    again.Start(false);
    QVERIFY(again.SystemView()->SelectSystem(1));
    QTableView* table2 = again.FileView()->Table();
    QVERIFY(table2->isColumnHidden(3));
    QVERIFY(!table2->isColumnHidden(4));
    // Eighteen columns now: the stored order of nineteen does not fit and is not applied.
    QCOMPARE(table2->horizontalHeader()->visualIndex(5), 5);
    QCOMPARE(again.FileView()->Model()->headerData(4, Qt::Horizontal).toString(),
             QStringLiteral("System"));
    // With the same columns shown the order is kept.
    QHeaderView* header2 = table2->horizontalHeader();
    header2->moveSection(header2->visualIndex(6), 0);
    again.close();
    QVERIFY(SaveSettings());
    l.home->LoadSettings();
    CMainFrame third{std::make_unique<ScriptedPrompts>()};
    third.Start(false);
    QVERIFY(third.SystemView()->SelectSystem(1));
    QCOMPARE(third.FileView()->Table()->horizontalHeader()->logicalIndex(0), 6);
    QCOMPARE(third.FileView()->Table()->horizontalHeader()->logicalIndex(1), 0);
}

void ListTest::resetColumnsHidesTheLastFour()
{
    Loaded l = LoadSortEntries();
    QTableView* table = l.frame->FileView()->Table();
    QVERIFY(!table->isColumnHidden(16));
    l.frame->Action(CMainFrame::IdResetColumns)->trigger();
    for (int column : {16, 17, 18, 19})
    {
        QVERIFY(table->isColumnHidden(column));
        QCOMPARE(Settings().wColumns[column], std::uint16_t{0});
    }
    QVERIFY(!table->isColumnHidden(15));
    QCOMPARE(Settings().wColumns[2], std::uint16_t{128});
}

void ListTest::emailLinkGoesToTheAuthor_data()
{
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("link");
    QTest::newRow("address in brackets")
        << "Jane Doe <jane@example.org>"
        << "mailto:jane@example.org?subject=Karvo%20dbase%3A%20Acme%20Blaster";
    QTest::newRow("no bracket: the fallback")
        << "Jane Doe"
        << "mailto:lists@example.net?subject=Karvo%20dbase%3A%20Acme%20Blaster";
    QTest::newRow("no closing bracket")
        << "Jane <jane@example.org"
        << "mailto:jane@example.org?subject=Karvo%20dbase%3A%20Acme%20Blaster";
}

void ListTest::emailLinkGoesToTheAuthor()
{
    QFETCH(QString, author);
    QFETCH(QString, link);
    Loaded l =
        LoadSortEntries(author.toStdString(), "Acme", RenamingIni("MailTo=lists@example.net\r\n"));
    l.frame->Action(CMainFrame::IdEmail)->trigger();
    QCOMPARE(l.prompts->links.size(), std::size_t{1});
    QCOMPARE(QString::fromLatin1(l.prompts->links[0].toEncoded()), link);
    QVERIFY(l.prompts->informed.isEmpty());
    // Without a mail program the user is told.
    l.prompts->linkOpens = false;
    l.frame->Action(CMainFrame::IdEmail)->trigger();
    QCOMPARE(l.prompts->informed,
             QStringList{QStringLiteral("There is no default e-mail application!")});
}

void ListTest::mailLinkEncodesEveryPart()
{
    // Database texts can add no header and no recipient.
    const QUrl link = MailLink(QStringLiteral("a&b?cc=x@example.org"), QStringLiteral("R&D"),
                               QStringLiteral("Sys?x=1#2 %"));
    QCOMPARE(QString::fromLatin1(link.toEncoded()),
             QStringLiteral("mailto:a&b%3Fcc=x@example.org?subject=Karvo%20dbase%3A%20R%26D%20"
                            "Sys%3Fx%3D1%232%20%25"));
    QCOMPARE(MailAddress(QString(), QStringLiteral("f@x")), QString());
    QCOMPARE(MailAddress(QStringLiteral("  "), QStringLiteral("f@x")), QString());
    // No author at all: the message, no link.
    Loaded l = LoadSortEntries("");
    l.frame->Action(CMainFrame::IdEmail)->trigger();
    QCOMPARE(l.prompts->informed,
             QStringList{QStringLiteral("Whoever made this datfile did not include his name!")});
    QVERIFY(l.prompts->links.empty());
}

QTEST_MAIN(ListTest)
#include "list_test.moc"
