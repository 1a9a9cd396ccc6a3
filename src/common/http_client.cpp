// Session forwards to the network module (lexmora_network), which is loaded
// from the program's own folder the first time a request is sent. Programs
// that never go on the network never load Qt Network.

#include "common/http_client.h"

#include "common/http_module_api.h"
#include "common/module_loader.h"

namespace http_client {

LEXMORA_LOADED_MODULE(http_module, LEXMORA_NETWORK_MODULE_FILE, "网络");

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
        d->api = loaded_module().table(&response.module_error);
        if (!d->api)
            return response;
        d->manager = d->api->manager_create(m_keep_cookies);
    }
    d->api->send(d->manager, request, &response);
    response.sent = true;
    return response;
}

} // namespace http_client
