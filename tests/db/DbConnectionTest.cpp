// The database layer on a real SQLite file.
#include "db/DbConnection.h"
#include "SimulateArguments.h"
#include "base/DataFolder.h"
#include "db/DateLiterals.h"
#include "db/DialectCases.h"
#include "db/PlantDatabase.h"
#include "db/PostgresDialect.h"
#include "db/SqliteDialect.h"
#include "simulate/PlantSimulator.h"
#include "support/NaxReportProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sqlite3.h>

using namespace nax;
using nax::test::exec;
using nax::test::scalar;

namespace {

using DialectTest = test::PlantDbTest;

// The table the server tests run too, here on SQLite.
TEST_F(DialectTest, FunctionsAndCaseInsensitiveTextAnswerAsTheTableSays) {
    exec(*db, test::kDialectRows);
    test::expectDialectTable(*db);
    // The order of the texts ignores case too.
    exec(*db,
         "insert into TimeLost(Dt_ID, Asset) values (6,'Ölpumpe'),(7,'ÉTIQUETEUSE'),(8,'étiqueteuse 2')");
    EXPECT_EQ(scalar(*db, "select group_concat(Dt_ID) from (select Dt_ID from TimeLost where Dt_ID > 5 "
                          "order by Asset collate NAX_NOCASE)"),
              "7,8,6");
    EXPECT_EQ(
        caseInsensitiveStatement("where trim(a) not in ('x') and [b c] in ('y') and t.d in (select 1)"),
        "where trim(a) COLLATE NAX_NOCASE not in ('x' COLLATE NAX_NOCASE) and [b c] COLLATE NAX_NOCASE in "
        "('y' COLLATE NAX_NOCASE) and t.d COLLATE NAX_NOCASE in (select 1)");
    EXPECT_EQ(caseInsensitiveStatement("select min, inner, [in (x)], 'in (' from t"),
              "select min, inner, [in (x)], 'in (' COLLATE NAX_NOCASE from t");
    // A quote inside a literal and bracketed names are left alone.
    EXPECT_EQ(caseInsensitiveStatement("select [it's] from t where a='x''y'"),
              "select [it's] from t where a='x''y' COLLATE NAX_NOCASE");
    // On the server only literals with letters compare case-blind.
    EXPECT_EQ(postgresStatement("select a from t where a = 'x' and b = '5'", 0).value(),
              "select a from t where a = 'x' COLLATE pg_temp.nax_nocase and b = '5'");
    auto rs = db->openRecordset("select 'a b'");
    ASSERT_TRUE(rs && rs->moveNext() && rs->eof());
    EXPECT_FALSE(rs->moveNext()); // moving past the end is an error, not a crash
}

TEST(DbConnectionOpen, FailsWithCodeAndDescriptionAndNeverCreatesAFile) {
    test::ScratchDir dir;
    const std::string missing = dir.file("none.sqlite"), junk = dir.file("junk.sqlite");
    std::ofstream(junk) << "this is no database, just some text that is long enough to have a header......";
    auto notDb = DbConnection::open(junk);
    ASSERT_FALSE(notDb);
    EXPECT_EQ(notDb.error().code, 26); // SQLITE_NOTADB

    // At start-up the message names the path, the code and how to make a demo database.
    CapturedMessages messages;
    EXPECT_EQ(openPlantDatabase(missing, messages), nullptr);
    ASSERT_EQ(messages.messages.size(), 1u);
    const std::string& text = messages.messages[0].text;
    EXPECT_NE(text.find(missing), std::string::npos);
    EXPECT_NE(text.find("Error 14"), std::string::npos) << text; // SQLITE_CANTOPEN
    EXPECT_NE(text.find("nax-simulate --out"), std::string::npos);
    EXPECT_EQ(messages.messages[0].caption, "Online NAX Reporting");
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(DatabaseNames, ServerConnectionsByFormAndPasswordsNeverShown) {
    for (const char* server : {"postgresql://nax@db1/plant", "POSTGRES://h/p", "host=db1 dbname=plant",
                               "  dbname = plant", "service=plant"})
        EXPECT_TRUE(isServerConnection(server)) << server;
    for (const char* file :
         {"db1.sqlite", "/plant/NAX/db1.sqlite", "C:\\NAX\\db1.sqlite", "", "a b=c", "postgresql:/x", "=x"})
        EXPECT_FALSE(isServerConnection(file)) << file;

    // Read by libpq itself; host, port, database and user are all that is shown.
    // clang-format off
    const std::pair<const char*, const char*> names[] = {
        {"postgresql://nax:s3cret@db1:5432/plant", "host=db1 port=5432 dbname=plant user=nax"},
        {"postgresql://db1/plant?user=nax&password=s3cret&sslmode=require", "host=db1 dbname=plant user=nax"},
        {"postgres://db1/plant?pass%77ord=s3cret", "host=db1 dbname=plant"},
        {"host=db1 password=s3cret dbname=plant", "host=db1 dbname=plant"},
        {"host=db1 password = 'se cr\\'et' dbname=plant", "host=db1 dbname=plant"},
        {"host=db1 password=s3\\ cret user=nax", "host=db1 user=nax"},
        {"postgresql://nax@db1/plant?sslmode=nonsense=", "a PostgreSQL connection string that cannot be read"},
        {"service=plant passfile=/p/pgpass", "the default PostgreSQL database"},
        {"/data/password=x.sqlite", "/data/password=x.sqlite"}};
    // clang-format on
    for (const auto& [name, shown] : names)
        EXPECT_EQ(displayName(name), shown) << name;

    // The success line and the failures of both programs (no server listens on port 1).
    for (const char* secret :
         {"postgresql://nax:SECRET@127.0.0.1:1/plant", "postgresql://nax@127.0.0.1:1/plant?pass%77ord=SECRET",
          "host=127.0.0.1 port=1 dbname=plant password=SECRET\\ LEAK"}) {
        SimulationOptions options;
        options.outPath = secret;
        const QString shown = QString::fromStdString(summaryLine(options, {})) +
                              test::runNaxReport(QStringLiteral("downtime-list|--db|$db|--from|2026-12-05 "
                                                                "06:00|--to|2026-12-05 08:00"),
                                                 QString::fromUtf8(secret))
                                  .err +
                              test::runProgram(QStringLiteral(NAX_SIMULATE_EXE), QStringLiteral("--out|$db"),
                                               QString::fromUtf8(secret))
                                  .err;
        EXPECT_EQ(shown.count(QStringLiteral("host=127.0.0.1 port=1")), 3) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("SECRET")) || shown.contains(QStringLiteral("LEAK")))
            << shown.toStdString();
    }
}

TEST(DatabaseNames, CommandLineThenDataFolderThenNaxDb) {
    const char* saved = std::getenv("NAX_DB");
    const std::string savedDb = saved ? saved : "";
    setenv("NAX_DB", "postgresql://nax@plant-db/plant", 1);
    EXPECT_EQ(resolveDatabase(std::string("/x/db1.sqlite"), std::nullopt), "/x/db1.sqlite");
    EXPECT_EQ(resolveDatabase(std::nullopt, std::string("/plant/NAX")), "/plant/NAX/db1.sqlite");
    EXPECT_EQ(resolveDatabase(std::nullopt, std::nullopt), "postgresql://nax@plant-db/plant");
    setenv("NAX_DB", "", 1);
    EXPECT_EQ(resolveDatabase(std::nullopt, std::nullopt),
              databaseFile(resolveDataFolder(std::nullopt)).string());
    if (saved)
        setenv("NAX_DB", savedDb.c_str(), 1);
    else
        unsetenv("NAX_DB");
}

TEST_F(DialectTest, DateLiteralsBecomeSerials) {
    // clang-format off
    const std::pair<const char*, double> dates[] = {
        {"2026-12-05", 46361}, {"2026-12-05 06:00", 46361.25}, {"12/5/2026 6:00:00 PM", 46361.75},
        {"12/05/2026 12:00 AM", 46361}, {"2/29/2024", 45351}, {"46361.5", 46361.5}};
    // clang-format on
    for (const auto& [text, serial] : dates) {
        const auto parsed = dateLiteralSerial(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_DOUBLE_EQ(*parsed, serial) << text;
    }
    for (const char* bad : {"2/30/2024", "13/1/2026", "2026-12-05 24:00", "12/5/2026 13:00 PM", "soon", ""})
        EXPECT_FALSE(dateLiteralSerial(bad)) << bad;

    exec(*db, "insert into TimeLost(Dt_ID, Remarks) values (1, 'a#b#c')");
    exec(*db, "update [TimeLost] set [DT_End] =#12/5/2026 6:00:00 PM#, [Remarks] ='x#y' where [Dt_ID] =1 ");
    EXPECT_EQ(scalar(*db, "select DT_End || '|' || Remarks from TimeLost"), "46361.75|x#y");
    EXPECT_FALSE(db->execute("update TimeLost set DT_End = #2/30/2024# where Dt_ID = 1"));
}

// A save waits out the collector's write lock; a hot journal asks for one read-write open.
TEST(PlantOpen, BusyTimeoutAndHotJournals) {
    test::ScratchDir dir;
    test::makePlantDatabase(dir.file("plant.sqlite"));
    auto plant = openPlantConnection(dir.file("plant.sqlite"));
    ASSERT_TRUE(plant);
    EXPECT_EQ(test::scalar(*plant.value(), "pragma busy_timeout"), "10000");
    plant.value().reset();

    // A change caught half-written: the file and its journal as a crash leaves them.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(dir.file("plant.sqlite").c_str(), &raw), SQLITE_OK);
    sqlite3_exec(raw,
                 "pragma journal_mode=delete; pragma cache_size=1; begin; "
                 "with recursive n(i) as (select 1 union all select i+1 from n where i < 3000) "
                 "insert into TimeLost (Dt_ID, Remarks) select i, printf('%.300c', 'x') from n",
                 nullptr, nullptr, nullptr);
    std::filesystem::copy_file(dir.file("plant.sqlite"), dir.file("crashed.sqlite"));
    std::filesystem::copy_file(dir.file("plant.sqlite-journal"), dir.file("crashed.sqlite-journal"));
    sqlite3_exec(raw, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    auto hot = openPlantConnection(dir.file("crashed.sqlite"), OpenOptions{200, true});
    ASSERT_FALSE(hot);
    EXPECT_EQ(hot.error().code, 776);
    EXPECT_NE(hot.error().message.find("needs to be opened once read-write to recover"), std::string::npos)
        << hot.error().message;
    EXPECT_TRUE(openPlantConnection(dir.file("crashed.sqlite"))); // read-write: rolled back
}

} // namespace
