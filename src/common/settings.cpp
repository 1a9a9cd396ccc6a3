#include "common/settings.h"

#include "lexmora_build_settings.h"

#include <QByteArray>

namespace {

QString env_or(const char *name, const char *built_in)
{
    // Tests for presence, not content, so a variable set to nothing still replaces the built-in
    // value.
    if (qEnvironmentVariableIsSet(name))
        return qEnvironmentVariable(name);
    return QString::fromUtf8(built_in);
}

} // namespace

namespace settings {

QString voice_url()
{
    return env_or("LEXMORA_VOICE_URL", LEXMORA_BUILD_VOICE_URL);
}
QString search_url()
{
    return env_or("LEXMORA_SEARCH_URL", LEXMORA_BUILD_SEARCH_URL);
}
QString search_appkey()
{
    return env_or("LEXMORA_SEARCH_APPKEY", LEXMORA_BUILD_SEARCH_APPKEY);
}
QString search_openid()
{
    return env_or("LEXMORA_SEARCH_OPENID", LEXMORA_BUILD_SEARCH_OPENID);
}
QString dict_notfound_note()
{
    return env_or("LEXMORA_DICT_NOTFOUND_NOTE", LEXMORA_BUILD_DICT_NOTFOUND_NOTE);
}
QString corpus_contact()
{
    return env_or("LEXMORA_CORPUS_CONTACT", LEXMORA_BUILD_CORPUS_CONTACT);
}

} // namespace settings
