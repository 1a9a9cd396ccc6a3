#pragma once

#include <QString>

// Settings supplied with the build. Each value may be replaced at run time by
// an environment variable of the same name (LEXMORA_VOICE_URL and so on), so
// that tests and self-hosting users can point the program at their own
// services. Credentials are returned for sending only: never log or show them.
namespace settings {

QString voice_url();
QString search_url();
QString search_appkey();
QString search_openid();
QString dict_notfound_note();
QString corpus_contact();

} // namespace settings
