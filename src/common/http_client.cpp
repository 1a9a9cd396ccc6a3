// Session forwards to the network module (lexmora_network), which is loaded
// from the program's own folder the first time a request is sent. Programs
// that never go on the network never load Qt Network.

#include "common/http_client.h"

#include "common/http_module_api.h"
#include "common/module_loader.h"

namespace http_client {

namespace {

module_loader::Module &module()
{
    static module_loader::Module module(QStringLiteral(LEXMORA_NETWORK_MODULE_FILE),
                                        QStringLiteral("网络"), http_module::entry_symbol,
                                        http_module::entry_table_version,
                                        int(sizeof(http_module::EntryTable)));
    return module;
}

} // namespace

struct SessionData
{
    const http_module::EntryTable *api = nullptr;
    http_module::Manager *manager = nullptr;
};

Session::Session(bool keep_cookies) : m_keep_cookies(keep_cookies), d(new SessionData)
{
}

Session::~Session()
{
    if (d->manager)
        d->api->manager_destroy(d->manager);
}

Response Session::send(const Request &request)
{
    Response response;
    // The manager is made at the first request, so that a session whose
    // requests are all refused beforehand never loads the module.
    if (!d->manager) {
        d->api = module().table<http_module::EntryTable>(&response.module_error);
        if (!d->api)
            return response;
        d->manager = d->api->manager_create(m_keep_cookies);
    }
    d->api->send(d->manager, request, &response);
    response.sent = true;
    return response;
}

QString module_file_name()
{
    return module().file_name();
}

bool load_module(QString *error)
{
    return module().table<http_module::EntryTable>(error) != nullptr;
}

void set_module_folder_for_tests(const QString &folder)
{
    module().set_folder_for_tests(folder);
}

} // namespace http_client
