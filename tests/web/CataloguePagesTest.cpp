/*
 * Drives the catalogue pages end to end. Each test fills the REACTIV item table and the BALANSE
 * movement table of a fresh CatalogueDb with SQL, sends GET or form-encoded POST requests to an
 * HTTP server whose handler is WebInterface::IdHTTPServer1CommandGet, and compares status and body
 * with exact HTML or reads the tables back. Before starting the server, the fixture writes the
 * default settings, points the configured database name at the test database and fixes the clock.
 * It stops the server before it clears the clock. Expected pages are put together from the shared
 * fragments below, so a change to one page frame is made there.
 */
#include "web/CataloguePages.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/HttpTestClient.h"
#include "platform/os/Os.h"
#include "platform/text/Regional.h"
#include "platform/text/StringList.h"
#include "settings/SettingsStore.h"
#include "support/CatalogueDb.h"
#include "web/WebInterface.h"

namespace {

using httptest::Answer;

// Closes every page that has no body element: errors, and the not-found and added notices.
// BodyBackLink closes the card and search pages, which open with ShortHead.
const std::string BackLink = R"html(<br><br><a href="javascript:history.back(1)" title="Назад">Назад</a></html>)html";
const std::string BodyBackLink =
    R"html(<br><br><a href="javascript:history.back(1)" title="Назад">Назад</a></body></html>)html";
const std::string ShortHead =
    R"html(<html><head><meta http-equiv="Content-Type" content="text/html; charset=windows-1251"><meta http-equiv="Content-Language" content="ru"></head><body>)html";
// The answer of a page whose query fails or is refused; the tests expect status 400 with it.
const std::string DatabaseError =
    "<html>При обращении к базе данных произошли ошибки. Вероятно некорректно заданы вводимые параметры." + BackLink;
// The answer of any failed movement post; unlike DatabaseError it comes with status 200.
const std::string MovementError =
    "<html>При попытке добавления сведений возникли ошибки. Возможно, введенные данные неверны." + BackLink;
// Opens the purchase plan and the consumption report; the page title follows, then TableOpen after
// the heading.
const std::string FrameHead =
    R"html(<html><head><meta http-equiv="Content-Type" content="text/html; charset=windows-1251"><title>)html";
const std::string TableOpen = R"html(<table border="1" bordercolorlight="#FFFFFF"><tr>)html";

// Every byte but letters and digits as %XX, as a browser posts a Windows-1251 form.
std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        // The separator goes only between pairs; names are appended as they stand, values byte by
        // byte.
        if (!out.empty()) out += '&';
        out += name + '=';
        for (const unsigned char c : value) {
            // The c < 0x80 test keeps bytes of the upper half escaped even where the locale counts
            // them as letters, so Cyrillic always travels as %XX.
            if (std::isalnum(c) && c < 0x80) {
                out += static_cast<char>(c);
            } else {
                char hex[4];
                // Worked example: a space gives %20 and '&' gives %26, so a value can never split
                // a pair; the four-byte buffer holds the percent sign, two digits and the
                // terminator.
                std::snprintf(hex, sizeof hex, "%%%02X", c);
                out += hex;
            }
        }
    }
    return out;
}

// A catalogue database (the schema alone) made the configured one, under access type 1 (every
// request gets level 3), and the request handler on a loopback port. Today is 17.12.2026 10:20:30.
class CataloguePagesTest : public testing::Test {
protected:
    void SetUp() override {
        // Each test starts from the default settings before the database name is set.
        os::WriteFileAtomic(SettingsStore::IniPath(),
                            SettingsStore::CrCf(text::LinesText(SettingsStore::DefaultIniStorage()), 1));
        // The configured name is the test database's alias; UnreachableDatabaseGivesTheErrorPages
        // replaces it afterwards.
        SettingsStore::SetBDName(db.Alias());
        os::SetFixedNow(&now);
        // Port 0 is bound, and requests go to whatever server.LocalPort() reports, so tests need
        // no fixed port.
        server.Bindings.Add(0);
        server.OnCommandGet = WebInterface::IdHTTPServer1CommandGet;
        server.SetActive(true);
    }
    void TearDown() override {
        server.SetActive(false);
        // The clock was given the address of now, or of a local in the leap-day test; the null
        // pointer ends that before those go away.
        os::SetFixedNow(nullptr);
    }

    // Sends one request with no body; the Answer carries status, body and whether the page was cut
    // off.
    Answer Get(const std::string& target) { return httptest::Request(server.LocalPort(), "GET", target); }
    Answer Post(const std::string& path, const std::vector<std::pair<std::string, std::string>>& form) {
        const std::string body = FormEncode(form);
        // The request is written by hand so the body goes exactly as encoded, and Content-Length
        // is the encoded size: pairs a=1 and b=x y become a=1&b=x%20y, length 11.
        return httptest::Exchange(server.LocalPort(),
                                  "POST " + path + " HTTP/1.1\r\nHost: localhost\r\nOrigin: http://localhost\r\n"
                                  "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                      std::to_string(body.size()) + "\r\n\r\n" + body);
    }
    // Two rows share code 7: a reagent first, then equipment.
    void Items() {
        // Names and comments hold <, >, & and quotes, so the pages must escape them; the current
        // quantities are 250.5, 5 and 3.
        db.Exec("INSERT INTO REACTIV (R_code,R_name,R_formul,R_comment,R_year_quant,R_current_quant,is_equipment) VALUES "
                "(7,'Хлорид <натрия> & \"соль\"','NaCl','Поваренная <соль>',1000,250.5,'False'),"
                "(12,'Весы','-','Аналитические',4,5,'True'),"
                "(7,'Прибор семь','','второй',10,3,'True')");
    }
    // The current quantity of each item row, joined by '/' in the order the engine returns them;
    // right after Items() the tests read 250.5/5.0/3.0.
    std::string Stocks() const { return db.Scalar("SELECT group_concat(R_current_quant,'/') FROM REACTIV"); }
    std::string Movements() const {
        // Each movement as code|item|isinput|quantity|date|comment, with rows joined by ';'; the
        // tests read an empty string when BALANSE has no rows.
        return db.Scalar("SELECT group_concat(BS_code||'|'||R_code||'|'||BS_isinput||'|'||BS_ioquant||'|'||BS_date||'|'||"
                         "BS_comment,';') FROM BALANSE");
    }

    CatalogueDb db;
    const text::TDateTime now = text::EncodeDateTime({2026, 12, 17, 10, 20, 30, 0});
    // Declared last, so it is destroyed first, before the clock value and the database its pages
    // use.
    http::TIdHTTPServer server;
};

TEST_F(CataloguePagesTest, ItemCardByCode) {
    Items();
    // The card escapes every text field for HTML and shows 250.5 with a comma, 250,5; code 7 gives
    // the reagent, the first of its two rows.
    const std::string reagent = ShortHead +
                                "Код объекта: 7<br>Название: Хлорид &lt;натрия&gt; &amp; &quot;соль&quot;"
                                "<br>Формула: NaCl<br>Комментарий: Поваренная &lt;соль&gt;"
                                "<br>Годовая норма расхода: 1000<br>Текущее количество: 250,5" +
                                BodyBackLink;
    // An equipment card replaces the formula line with the equipment notice; the code argument is
    // the code as the request typed it.
    auto equipment = [](const std::string& code) {
        return ShortHead + "Код объекта: " + code +
               "<br>Название: Весы<br>Предмет является оборудованием."
               "<br>Комментарий: Аналитические<br>Годовая норма расхода: 4<br>Текущее количество: 5" +
               BodyBackLink;
    };
    // Worked example: R_code=%20+0012 decodes to two spaces and 0012, since %20 and '+' each give
    // a space, and the card repeats them. 0099 parses to 99, which has no row, so it gets the
    // not-found notice with 200. A doubled sign, zero, a negative, trailing text, a $, a value
    // beyond 32 bits or a missing parameter each fail with 400. The r_code case shows the
    // parameter name is matched without regard to case.
    const struct {
        std::string target;
        int status;
        std::string body;
    } cases[] = {
        {"/poisk_exe.htm?R_code=7", 200, reagent},
        {"/poisk_exe.htm?R_code=12", 200, equipment("12")},
        // the code is shown as typed, not as the number
        {"/poisk_exe.htm?r_code=%2B12", 200, equipment("+12")},
        {"/poisk_exe.htm?R_code=%20+0012", 200, equipment("  0012")},
        {"/poisk_exe.htm?R_code=0099", 200, "<html>Информация по объекту с кодом 0099 не найдена." + BackLink},
        {"/poisk_exe.htm?R_code=%2B%2B12", 400, DatabaseError},
        {"/poisk_exe.htm?R_code=%2B-12", 400, DatabaseError},
        {"/poisk_exe.htm?R_code=0", 400, DatabaseError},
        {"/poisk_exe.htm?R_code=-3", 400, DatabaseError},
        {"/poisk_exe.htm?R_code=7x", 400, DatabaseError},
        {"/poisk_exe.htm?R_code=7+", 400, DatabaseError},
        {"/poisk_exe.htm?R_code=%247", 400, DatabaseError},
        {"/poisk_exe.htm?R_code=99999999999", 400, DatabaseError},
        {"/poisk_exe.htm", 400, DatabaseError},
    };
    for (const auto& c : cases) {
        // Each failure names the target it came from, since all cases share the same two checks.
        SCOPED_TRACE(c.target);
        const Answer a = Get(c.target);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.body, c.body);
    }
}

TEST_F(CataloguePagesTest, MovementIsStoredWithItsStockChange) {
    Items();
    // is_rashod True makes the movement outgoing, stored with BS_isinput 0; the comment carries
    // both quote marks, a CRLF and a tag.
    Answer a = Post("/vvod_exe.htm", {{"R_code", "7"}, {"is_rashod", "True"}, {"BS_ioquant", "2"},
                                      {"BS_comment", "it's \"Клиент\"\r\n<b>"}});
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "<html>Сведения по объекту с кодом 7 добавлены." + BackLink);
    // The first row of the code gives the stock; every row of the code gets the new stock.
    EXPECT_EQ(Stocks(), "248.5/5.0/248.5");
    // Worked example: each quote mark is stored as two backticks and the CRLF as one space, the
    // tag stays raw, and the date is today at midnight.
    EXPECT_EQ(Movements(), "1|7|0|2.0|2026-12-17 00:00:00|it``s ``Клиент`` <b>");

    a = Post("/vvod_exe.htm", {{"R_code", "12"}, {"is_rashod", "false"}, {"BS_ioquant", "1,25"}, {"BS_comment", ""}});
    EXPECT_EQ(a.body, "<html>Сведения по объекту с кодом 12 добавлены." + BackLink);
    // Worked example on code 12: 5 plus the incoming 1,25 is 6.25, then the outgoing 10 leaves
    // -3.75; "false" counted as incoming and "1" as outgoing.
    a = Post("/vvod_exe.htm", {{"R_code", "12"}, {"is_rashod", "1"}, {"BS_ioquant", "10"}});
    EXPECT_EQ(a.body, "<html>Сведения по объекту с кодом 12 добавлены." + BackLink);
    EXPECT_EQ(Stocks(), "248.5/-3.75/248.5");  // an outgoing quantity may take the stock below zero
    // Each movement number joined with its direction, 1 out, 2 in, 3 out, so numbers are handed
    // out as 1, 2, 3 in order.
    EXPECT_EQ(db.Scalar("SELECT group_concat(BS_code||BS_isinput,',') FROM BALANSE"), "10,21,30");
}

TEST_F(CataloguePagesTest, ConcurrentMovementsLoseNoStockChangeAndNoNumber) {
    Items();
    std::vector<std::thread> browsers;
    // Six browsers each post four outgoing 0,5 movements at the same time, all through the one
    // fixture server.
    for (int b = 0; b < 6; ++b)
        browsers.emplace_back([this] {
            for (int i = 0; i < 4; ++i)
                Post("/vvod_exe.htm", {{"R_code", "12"}, {"is_rashod", "True"}, {"BS_ioquant", "0,5"}});
        });
    for (std::thread& t : browsers) t.join();
    // Worked example: 24 movements of 0.5 take 12 from code 12, so 5 - 12 = -7, while the code-7
    // rows keep 250.5 and 3.
    EXPECT_EQ(Stocks(), "250.5/-7.0/3.0");
    // Twenty-four distinct numbers from 1 to 24 mean no number was handed out twice or skipped.
    EXPECT_EQ(db.Scalar("SELECT count(DISTINCT BS_code)||'/'||min(BS_code)||'/'||max(BS_code) FROM BALANSE"), "24/1/24");
}

TEST_F(CataloguePagesTest, FailedMovementAnswersItsErrorPageAndChangesNothing) {
    Items();
    const struct {
        // Each case breaks one field of an otherwise valid outgoing movement of 2 from code 7.
        const char *code, *out, *quant;
    } cases[] = {
        {"99", "True", "2"},    // no such item
        {"7", "True", "2.5"},   // the wrong decimal separator
        {"7", "Yes", "2"},      // not a truth value
        {"7", "True", ""},      // no quantity
        {"7x", "True", "2"},    // not a code
        {"", "True", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.out + " " + c.quant);
        const Answer a = Post("/vvod_exe.htm", {{"R_code", c.code}, {"is_rashod", c.out}, {"BS_ioquant", c.quant}});
        // A refused movement still answers 200, unlike a failed page, which answers 400.
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.body, MovementError);
    }
    // A store that fails inside the database leaves neither a movement nor a stock change.
    db.Exec("CREATE TRIGGER refuse BEFORE UPDATE ON REACTIV BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const Answer a = Post("/vvod_exe.htm", {{"R_code", "7"}, {"is_rashod", "True"}, {"BS_ioquant", "2"}});
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, MovementError);
    // All three stocks still hold their Items() values and BALANSE is empty, though the trigger
    // aborts only the REACTIV update.
    EXPECT_EQ(Stocks(), "250.5/5.0/3.0");
    EXPECT_EQ(Movements(), "");
}

TEST_F(CataloguePagesTest, CodesByPartOfTheName) {
    Items();
    // An item with no name, which the empty search below leaves out.
    db.Exec("INSERT INTO REACTIV (R_code,R_comment) VALUES (30,'без имени')");
    const std::string head = ShortHead +
                             "<h2>Результат поиска:</h2><br><table><tr><td><b>Код</b></td><td><b>Название</b></td>"
                             "<td><b>Примечение</b></td></tr>";
    const std::string row7 = "<tr><td>7</td><td>Хлорид &lt;натрия&gt; &amp; &quot;соль&quot;</td><td>Поваренная &lt;соль&gt;</td></tr>";
    const std::string row12 = "<tr><td>12</td><td>Весы</td><td>Аналитические</td></tr>";
    const std::string row7b = "<tr><td>7</td><td>Прибор семь</td><td>второй</td></tr>";
    const std::string tail = "</table>" + BodyBackLink;
    // The search text arrives as Windows-1251 bytes, posted or in the query string.
    Answer a = Post("/name2code_exe.htm", {{"R_name", "ХЛОРИД"}});
    EXPECT_EQ(a.status, 200);
    // Only the reagent matches, though the equipment row shares code 7: the match is on the name,
    // not the code.
    EXPECT_EQ(a.body, head + row7 + tail);
    a = Get("/name2code_exe.htm?R_name=%E2%E5%F1");  // "вес"
    EXPECT_EQ(a.body, head + row12 + tail);
    a = Get("/name2code_exe.htm?R_name=");  // every item that has a name
    // Rows come in the order they were stored; item 30, without a name, is missing.
    EXPECT_EQ(a.body, head + row7 + row12 + row7b + tail);
    a = Get("/name2code_exe.htm?R_name=%C2_%F1%FB");  // "_" keeps its pattern meaning: "В_сы"
    EXPECT_EQ(a.body, head + row12 + tail);
    a = Get("/name2code_exe.htm?R_name=%3Cb%3E%26");
    EXPECT_EQ(a.status, 200);
    // The search text %3Cb%3E%26 decodes to <b>& and is echoed escaped in the not-found notice,
    // with status 200.
    EXPECT_EQ(a.body, "<html>Информация по объекту с именем &lt;b&gt;&amp; не найдена." + BackLink);
}

TEST_F(CataloguePagesTest, PurchasePlanWithEveryColumn) {
    // With no items the plan answers 200 with a notice, not an empty table.
    Answer a = Get("/plan_exe.htm");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "<html>Информация для составления плана по закупкам отсутствует." + BackLink);

    Items();
    db.Exec("INSERT INTO REACTIV (R_code,R_name,R_year_quant,R_current_quant,is_equipment) VALUES (40,'Треть',3,1,'False')");
    // Worked example for each row: the amount to buy is the yearly norm minus the stock, so 1000 -
    // 250.5 = 749,5 and 4 - 5 = -1. The percentage is stock over norm times 100, so 250.5 / 1000
    // gives 25,05 and 1 / 3 gives 33,3333. is_equipment 'True' shows as equipment and 'False' as
    // reagent. Every row ends with </tr><tr>, so the table closes on an empty row, and the stamp
    // comes from the fixed clock.
    a = Get("/plan_exe.htm");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body,
              FrameHead +
                  "VELMOR - План по закупкам реактивов/оборудования</title></head><body>"
                  "<h1>План по закупкам реактивов/оборудования</h1>" +
                  TableOpen +
                  "<td>Код предмета</td><td>Название предмета</td><td>Нужно докупить</td><td>Остаток предмета, ед.</td>"
                  "<td>Остаток, процент</td><td>Примечания</td><td>Тип предмета</td></tr><tr>"
                  "<td>7</td><td>Хлорид &lt;натрия&gt; &amp; &quot;соль&quot;</td><td>749,5</td><td>250,5</td>"
                  "<td>25,05</td><td>Поваренная &lt;соль&gt;</td><td>реактив</td></tr><tr>"
                  "<td>12</td><td>Весы</td><td>-1</td><td>5</td><td>125</td><td>Аналитические</td><td>оборудование</td></tr><tr>"
                  "<td>7</td><td>Прибор семь</td><td>7</td><td>3</td><td>30</td><td>второй</td><td>оборудование</td></tr><tr>"
                  "<td>40</td><td>Треть</td><td>2</td><td>1</td><td>33,3333</td><td></td><td>реактив</td></tr><tr>"
                  "</tr></table><br>План сформирован: 17.12.2026 10:20:30</body></html>");

    // An item without a yearly quantity fails the whole plan.
    db.Exec("INSERT INTO REACTIV (R_code,R_name,R_year_quant,R_current_quant) VALUES (50,'Без нормы',0,1)");
    a = Get("/plan_exe.htm");
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.body, DatabaseError);
}

TEST_F(CataloguePagesTest, ConsumptionOfTheLastYear) {
    // As with the plan, an empty table answers 200 with a notice.
    Answer a = Get("/rashod_exe.htm");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "<html>Информация для составления расходной отчетности отсутствует." + BackLink);

    Items();
    // Movement 1 is one second before the period, 3 is incoming, 4 has no item row, and 5 is dated
    // today after midnight.
    db.Exec("INSERT INTO BALANSE (BS_code,R_code,BS_isinput,BS_ioquant,BS_date,BS_comment) VALUES "
            "(1,7,'False',1.5,'2025-12-16 23:59:59','the day before the period'),"
            "(2,7,'False',2,'2025-12-17 00:00:00','first day <a>'),"
            "(3,12,'True',4,'2026-06-01 00:00:00','incoming'),"
            "(4,99,'False',1,'2026-06-02 12:00:00','no such item'),"
            "(5,12,'False',0.25,'2026-12-17 09:00:00','desktop, today after midnight')");
    // A movement entered through the web today is dated today at midnight and is listed.
    ASSERT_EQ(Post("/vvod_exe.htm", {{"R_code", "12"}, {"is_rashod", "True"}, {"BS_ioquant", "1"}, {"BS_comment", "web"}}).body,
              "<html>Сведения по объекту с кодом 12 добавлены." + BackLink);
    // The period runs from midnight of today's date a year back to midnight today, both ends
    // included. Movement 2 at the start is listed; 1, a second earlier, 5, at 09:00 today, and
    // incoming 3 are not. Quantities show without decimals, and code 99 gets an empty name.
    a = Get("/rashod_exe.htm");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body,
              FrameHead +
                  "VELMOR - Отчет по расходу реактивов/оборудования</title></head><body>"
                  "<h1>Отчет по расходам реактивов/оборудования</h1>"
                  R"html(<p align="right"><i>Период между 17.12.2025 и 17.12.2026.</i></p>)html" +
                  TableOpen +
                  "<td>Код операции</td><td>Кол-во (гр или шт)</td><td>Код предмета</td><td>Название</td><td>Дата</td>"
                  "<td>Примечания</td></tr><tr>"
                  // the item name comes from the last row of the code
                  "<td>2</td><td>2</td><td>7</td><td>Прибор семь</td><td>17.12.2025</td><td>first day &lt;a&gt;</td></tr><tr>"
                  "<td>4</td><td>1</td><td>99</td><td></td><td>02.06.2026</td><td>no such item</td></tr><tr>"
                  "<td>6</td><td>1</td><td>12</td><td>Весы</td><td>17.12.2026</td><td>web</td></tr><tr>"
                  "</tr></table><br>Отчет сформирован: 17.12.2026 10:20:30</body></html>");

    // The next page names the items as they stand then.
    db.Exec("UPDATE REACTIV SET R_name='Весы новые' WHERE R_code=12");
    // The rename shows at once, so the report reads item names anew for each request.
    EXPECT_NE(Get("/rashod_exe.htm").body.find("<td>12</td><td>Весы новые</td>"), std::string::npos);
}

TEST_F(CataloguePagesTest, ConsumptionOfTheLastYearOverMoreRowsThanABlockCacheHeld) {
    // 70,000 movements of 1,000 codes, each code on two item rows whose last one names it; the page is
    // what one statement with the name as a subquery yields.
    db.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<2000) "
            "INSERT INTO REACTIV (R_code,R_name) SELECT (i-1)%1000, 'Предмет '||i FROM n");
    // Item codes (i*7)%1013 reach 1000..1012, which have no item row, and every fiftieth movement
    // is incoming. Dates step 450 s from 16.12.2025, so i up to 191 falls before the period and i
    // = 192 lands on its first midnight.
    db.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<70000) "
            "INSERT INTO BALANSE (BS_code,R_code,BS_isinput,BS_ioquant,BS_date,BS_comment) "
            "SELECT i, (i*7)%1013, i%50=0, i%50+1, datetime('2025-12-16','+'||(i*450)||' seconds'), 'Расход '||i FROM n");
    // The engine builds the expected rows itself: quantity cast to an integer, the name from the
    // highest rowid of the code or empty, the date as dd.mm.yyyy, and the outgoing movements of
    // the period in date order.
    const std::string rows = db.Scalar(
        "SELECT group_concat(r,'') FROM (SELECT '<td>'||BS_code||'</td><td>'||CAST(BS_ioquant AS INTEGER)||'</td><td>'||"
        "R_code||'</td><td>'||IFNULL((SELECT R_name FROM REACTIV r WHERE r.R_code=b.R_code ORDER BY rowid DESC LIMIT 1),'')"
        "||'</td><td>'||strftime('%d.%m.%Y',BS_date)||'</td><td>'||BS_comment||'</td></tr><tr>' AS r FROM BALANSE b "
        "WHERE BS_date BETWEEN '2025-12-17 00:00:00' AND '2026-12-17 00:00:00' AND BS_isinput=0 ORDER BY BS_date)");
    // Worked example: i from 192 to 70000 gives 69809 movements, less 1397 incoming, which leaves
    // 68412 listed, above the 65536 asserted.
    ASSERT_GT(std::stoi(db.Scalar("SELECT count(*) FROM BALANSE WHERE BS_date>='2025-12-17' AND BS_isinput=0")), 65536);
    // The same page from the shipped catalogue and from a user's database without its indexes.
    for (const char* drop : {"", "DROP INDEX BALANSE_BS_date", "DROP INDEX REACTIV_R_code"}) {
        if (*drop) db.Exec(drop);
        const Answer a = Get("/rashod_exe.htm");
        EXPECT_EQ(a.status, 200) << drop;
        const std::string head = "<td>Примечания</td></tr><tr>", foot = "</tr></table><br>Отчет сформирован";
        const size_t from = a.body.find(head), to = a.body.find(foot);
        ASSERT_NE(from, std::string::npos) << drop;
        ASSERT_NE(to, std::string::npos) << drop;
        // EXPECT_TRUE keeps a failure from printing both very long strings; the streams show the
        // first 600 characters of each instead.
        EXPECT_TRUE(a.body.substr(from + head.size(), to - from - head.size()) == rows)
            << drop << "\n" << a.body.substr(from, 600) << "\n" << rows.substr(0, 600);
    }
}

// A page is made at the server's pace whatever its client takes, so its snapshot ends with it: a
// writer's commit is checkpointed, the whole log with it, while a slow client still reads the page.
TEST_F(CataloguePagesTest, ASlowReadersPageHoldsNoSnapshotOnceMade) {
    // One item and 70000 outgoing movements a minute apart from 1.1.2026, all inside the period,
    // make a page far larger than the 64 KiB read below.
    db.Exec("INSERT INTO REACTIV (R_code,R_name) VALUES (7,'Предмет')");
    db.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<70000) "
            "INSERT INTO BALANSE (BS_code,R_code,BS_isinput,BS_ioquant,BS_date,BS_comment) "
            "SELECT i, 7, 0, 1, datetime('2026-01-01','+'||(i*60)||' seconds'), 'Расход '||i FROM n");
    // The client is not cut while the checkpoint waits.
    server.SetActive(false);
    server.WriteTimeout = std::chrono::minutes(2);
    server.SetActive(true);
    const int fd = httptest::ConnectFrom(server.LocalPort(), "127.0.0.1", 16 * 1024);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(httptest::SendAll(fd, "GET /rashod_exe.htm HTTP/1.1\r\nHost: localhost\r\n\r\n"));
    // The first 64 KiB are read so the page has surely begun to leave before the write below.
    std::string raw(64 * 1024, '\0');
    size_t got = 0;
    while (got < raw.size()) {
        const ssize_t n = ::recv(fd, raw.data() + got, raw.size() - got, 0);
        // A zero or negative recv means the server closed or failed before those bytes.
        ASSERT_GT(n, 0) << "the page's first bytes";
        got += static_cast<size_t>(n);
    }
    // The page is under way; the checkpoint waits (up to the engine's busy timeout) for every reader to
    // read the newest snapshot.
    db.Exec("UPDATE REACTIV SET R_comment='новый' WHERE R_code=7");
    // The first column of the TRUNCATE checkpoint is its busy flag, and 0 means no reader blocked
    // it.
    EXPECT_EQ(db.Scalar("PRAGMA wal_checkpoint(TRUNCATE)"), "0") << "a reader holds an old snapshot";
    // A truncated log file has size zero, so the whole log was checkpointed while the client still
    // held its connection open.
    EXPECT_EQ(std::filesystem::file_size(db.Folder().file("catalogue.sqlite-wal")), 0u);
    // The rest of the page is read only now and joined to the first 64 KiB before parsing.
    const Answer a = httptest::Parse(raw + httptest::ReadAll(fd));
    ::close(fd);
    EXPECT_FALSE(a.cutOff);
    // Movement 70000 is the last row, so the page arrived whole after the checkpoint.
    EXPECT_NE(a.body.find("<td>70000</td><td>1</td><td>7</td>"), std::string::npos);
    EXPECT_NE(a.body.find("</tr></table><br>Отчет сформирован"), std::string::npos);
}

TEST_F(CataloguePagesTest, ConsumptionPeriodFrom29FebruaryStartsOn28February) {
    const text::TDateTime leapDay = text::EncodeDateTime({2028, 2, 29, 8, 0, 0, 0});
    os::SetFixedNow(&leapDay);
    // A movement at the period's first midnight for item 7, which has no row in this test, so its
    // name and comment come out empty.
    db.Exec("INSERT INTO BALANSE (BS_code,R_code,BS_isinput,BS_ioquant,BS_date) VALUES (1,7,'False',1,'2027-02-28 00:00:00')");
    const Answer a = Get("/rashod_exe.htm");
    EXPECT_EQ(a.status, 200);
    EXPECT_NE(a.body.find("Период между 28.02.2027 и 29.02.2028."), std::string::npos) << a.body;
    EXPECT_NE(a.body.find("<td>1</td><td>1</td><td>7</td><td></td><td>28.02.2027</td><td></td>"), std::string::npos);
}

TEST_F(CataloguePagesTest, StoredCodesBeyond32BitsOnEveryPage) {
    // Each code lies outside the 32-bit signed range: just above its maximum, far above it, and
    // the 64-bit minimum.
    for (const char* code : {"2147483648", "4611686018427387904", "-9223372036854775808"}) {
        SCOPED_TRACE(code);
        const std::string c = code;
        // Both tables are emptied each round so every page shows only this code's rows.
        db.Exec("DELETE FROM REACTIV");
        db.Exec("DELETE FROM BALANSE");
        db.Exec("INSERT INTO REACTIV (R_code,R_name,R_comment,R_year_quant,R_current_quant,is_equipment) VALUES (" + c +
                ",'Большой','код',4,1,'False')");
        db.Exec("INSERT INTO BALANSE (BS_code,R_code,BS_isinput,BS_ioquant,BS_date,BS_comment) VALUES (1," + c +
                ",'False',2,'2026-12-16 00:00:00','x')");
        Answer a = Get("/plan_exe.htm");
        EXPECT_EQ(a.status, 200);
        // Worked example: norm 4 and stock 1 give 3 to buy and 25 per cent.
        EXPECT_NE(a.body.find("<td>" + c + "</td><td>Большой</td><td>3</td><td>1</td><td>25</td><td>код</td>"),
                  std::string::npos) << a.body;
        a = Get("/rashod_exe.htm");
        EXPECT_EQ(a.status, 200);
        EXPECT_NE(a.body.find("<td>1</td><td>2</td><td>" + c + "</td><td>Большой</td><td>16.12.2026</td><td>x</td>"),
                  std::string::npos) << a.body;
        a = Get("/name2code_exe.htm?R_name=%E1%EE%EB");  // "бол"
        EXPECT_NE(a.body.find("<tr><td>" + c + "</td><td>Большой</td><td>код</td></tr>"), std::string::npos) << a.body;

        // A code sent is converted as a 32-bit integer, as before.
        a = Get("/poisk_exe.htm?R_code=" + c);
        EXPECT_EQ(a.status, 400);
        EXPECT_EQ(a.body, DatabaseError);
        a = Post("/vvod_exe.htm", {{"R_code", c}, {"is_rashod", "True"}, {"BS_ioquant", "1"}});
        EXPECT_EQ(a.body, MovementError);
        // Only the seeded movement remains, so the refused post stored nothing.
        EXPECT_EQ(db.Scalar("SELECT count(*) FROM BALANSE"), "1");
    }
}

TEST_F(CataloguePagesTest, NoStoredRowBreaksOffAPageThatHasBegunToLeave) {
    // More rows than one piece of an answer holds, then the row that cannot be shown as the others.
    db.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1500) "
            "INSERT INTO REACTIV (R_code,R_name,R_year_quant,R_current_quant) SELECT i,'Предмет '||i,10,i%10 FROM n");
    // Items get norm 10 and stock i%10, and each item gets one outgoing movement, a minute apart
    // from 1.1.2026.
    db.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1500) "
            "INSERT INTO BALANSE (BS_code,R_code,BS_isinput,BS_ioquant,BS_date) "
            "SELECT i,i,'False',1,datetime('2026-01-01','+'||i||' minutes') FROM n");
    // Both pages are larger than one piece of an answer, so they go out in several pieces.
    ASSERT_GT(Get("/plan_exe.htm").body.size(), http::ResponseInfo::PieceSize);
    ASSERT_GT(Get("/rashod_exe.htm").body.size(), http::ResponseInfo::PieceSize);

    // A plan item it cannot show fails the whole plan before its first byte.
    for (const char* last : {"(0,1)", "(1e300,1)", "(1,1e300)"}) {
        SCOPED_TRACE(last);
        db.Exec("DELETE FROM REACTIV WHERE R_code=5000");
        // last + 1 skips the literal's opening parenthesis: "(0,1)" gives VALUES (5000,0,1), which
        // is norm 0 and stock 1.
        db.Exec(std::string("INSERT INTO REACTIV (R_code,R_year_quant,R_current_quant) VALUES (5000,") + (last + 1));
        const Answer a = Get("/plan_exe.htm");
        EXPECT_FALSE(a.cutOff);
        EXPECT_EQ(a.status, 400);
        EXPECT_EQ(a.body, DatabaseError);
    }

    // A movement quantity beyond the fixed-point range is shown as the engine holds it.
    db.Exec("INSERT INTO BALANSE (BS_code,R_code,BS_isinput,BS_ioquant,BS_date) VALUES (1501,9999,'False',1e300,'2026-12-01 00:00:00')");
    const Answer a = Get("/rashod_exe.htm");
    EXPECT_FALSE(a.cutOff);
    EXPECT_EQ(a.status, 200);
    // Movement 1501 is the latest, so it is the last row, and the footer follows it: the page
    // ended normally.
    EXPECT_NE(a.body.find("<td>1501</td><td>1e+300</td><td>9999</td><td></td><td>01.12.2026</td><td></td></tr><tr>"
                          "</tr></table><br>Отчет сформирован: 17.12.2026 10:20:30</body></html>"),
              std::string::npos)
        << a.body.substr(a.body.size() - 300);
}

TEST_F(CataloguePagesTest, UnreachableDatabaseGivesTheErrorPages) {
    // An alias that names no database, so every page fails.
    SettingsStore::SetBDName("NOSUCH");
    for (const char* path : {"/poisk_exe.htm?R_code=7", "/name2code_exe.htm?R_name=a", "/plan_exe.htm", "/rashod_exe.htm"}) {
        SCOPED_TRACE(path);
        const Answer a = Get(path);
        EXPECT_EQ(a.status, 400);
        EXPECT_EQ(a.body, DatabaseError);
    }
    // The movement post, as elsewhere, answers 200 with its own error page.
    const Answer a = Post("/vvod_exe.htm", {{"R_code", "7"}, {"is_rashod", "True"}, {"BS_ioquant", "2"}});
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, MovementError);
}

TEST_F(CataloguePagesTest, LargeQuantitiesShowTheirOwnDigitsAndHugeOnesAreRefused) {
    // Fourteen-digit norm, stock and movement quantity on item 20, and a stock of 1e300 on item
    // 21.
    db.Exec("INSERT INTO REACTIV (R_code,R_name,R_year_quant,R_current_quant,is_equipment) VALUES "
            "(20,'Много',99999999999999,-99999999999155,'True'),(21,'Слишком много',1,1e300,'True')");
    db.Exec("INSERT INTO BALANSE (BS_code,R_code,BS_isinput,BS_ioquant,BS_date) VALUES (1,20,'False',99999999999999,'2026-12-01 00:00:00')");
    Answer a = Get("/poisk_exe.htm?R_code=20");
    EXPECT_EQ(a.status, 200);
    // Both fourteen-digit values come out in full, with no exponent and no rounding.
    EXPECT_NE(a.body.find("Годовая норма расхода: 99999999999999<br>Текущее количество: -99999999999155<"), std::string::npos)
        << a.body;
    a = Get("/rashod_exe.htm");
    EXPECT_NE(a.body.find("<td>1</td><td>99999999999999</td><td>20</td>"), std::string::npos) << a.body;
    // The card refuses the 1e300 stock with 400, while the report shows such a movement quantity
    // as 1e+300.
    a = Get("/poisk_exe.htm?R_code=21");
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.body, DatabaseError);
}

}  // namespace
