#pragma once
// The five database pages of the web interface. Each runs on the request's thread with its own
// connection and queries, all released before the answer leaves. Apart from the movement page, a
// failure escapes as an exception, which the request handler answers with its database error page.
#include <string>

#include "platform/http/HttpServer.h"
#include "platform/text/Regional.h"

namespace web {

// "/poisk_exe.htm": the item card for the code "R_code".
void PoiskExe(http::RequestInfo& ARequestInfo, http::ResponseInfo& AResponseInfo);
// "/vvod_exe.htm": stores a movement of "R_code" ("is_rashod", "BS_ioquant", "BS_comment") dated
// today; every failure is answered with the movement error page, status 200.
void VvodExe(http::RequestInfo& ARequestInfo, http::ResponseInfo& AResponseInfo);
// "/name2code_exe.htm": the items whose name contains "R_name", letter case aside.
void Name2CodeExe(http::RequestInfo& ARequestInfo, http::ResponseInfo& AResponseInfo);
// "/plan_exe.htm": the purchase plan with every column.
void PlanExe(http::RequestInfo& ARequestInfo, http::ResponseInfo& AResponseInfo);
// "/rashod_exe.htm": the outgoing movements from a year ago to today's midnight.
void RashodExe(http::RequestInfo& ARequestInfo, http::ResponseInfo& AResponseInfo);

// The pages themselves, on the alias given (the request entry points read it from the settings),
// written into the answer as they are made: a large one leaves in pieces.
void NameSearchPage(const std::string& alias, const std::string& name, http::ResponseInfo& res);
void PlanPage(const std::string& alias, http::ResponseInfo& res);
// The year up to `now`'s midnight, dated now.
void ConsumptionPage(const std::string& alias, text::TDateTime now, http::ResponseInfo& res);

}  // namespace web
