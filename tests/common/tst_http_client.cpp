// The rules the network module applies to every request: which redirect
// hops are followed, and what of Qt's texts may be shown.

#include "common/http_client.h"

#include <QtTest>

Q_DECLARE_METATYPE(http_client::Redirects)
Q_DECLARE_METATYPE(http_client::NetworkError)

class TestHttpClient : public QObject
{
    Q_OBJECT

private slots:
    void redirect_hops_data();
    void redirect_hops();
    void message_safe_data();
    void message_safe();
};

void TestHttpClient::redirect_hops_data()
{
    using http_client::NetworkError;
    using http_client::Redirects;
    QTest::addColumn<Redirects>("policy");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<NetworkError>("verdict");

    const Redirects any = Redirects::NoLessSafe;
    const Redirects same = Redirects::SameService;
    QTest::addRow("any: another host") << any << "http://a.test/x"
                                       << "http://b.test/y" << NetworkError::None;
    QTest::addRow("any: up to https") << any << "http://a.test/"
                                      << "https://b.test/" << NetworkError::None;
    QTest::addRow("any: down to http") << any << "https://a.test/"
                                       << "http://a.test/" << NetworkError::InsecureRedirect;
    QTest::addRow("any: file") << any << "http://a.test/"
                               << "file:///etc/passwd" << NetworkError::UnsupportedRedirect;
    QTest::addRow("any: ftp") << any << "https://a.test/"
                              << "ftp://a.test/x" << NetworkError::UnsupportedRedirect;
    QTest::addRow("any: data") << any << "http://a.test/"
                               << "data:text/plain,x" << NetworkError::UnsupportedRedirect;
    QTest::addRow("any: no host") << any << "http://a.test/"
                                  << "http:///x" << NetworkError::UnsupportedRedirect;

    QTest::addRow("same: another path") << same << "http://a.test:8080/x"
                                        << "http://a.test:8080/y" << NetworkError::None;
    QTest::addRow("same: host case") << same << "http://a.test/"
                                     << "http://A.TEST/y" << NetworkError::None;
    QTest::addRow("same: default port written") << same << "http://a.test/"
                                                << "http://a.test:80/" << NetworkError::None;
    QTest::addRow("same: upgrade to https") << same << "http://a.test/"
                                            << "https://a.test/" << NetworkError::None;
    QTest::addRow("same: upgrade to another port") << same << "http://a.test:8080/"
                                                   << "https://a.test:8443/" << NetworkError::None;
    QTest::addRow("same: another port") << same << "http://a.test:8080/"
                                        << "http://a.test:8081/" << NetworkError::OffsiteRedirect;
    QTest::addRow("same: https, another port")
        << same << "https://a.test/"
        << "https://a.test:8443/" << NetworkError::OffsiteRedirect;
    QTest::addRow("same: another host") << same << "http://a.test/"
                                        << "http://b.test/" << NetworkError::OffsiteRedirect;
    QTest::addRow("same: upgrade to another host")
        << same << "http://a.test/"
        << "https://b.test/" << NetworkError::OffsiteRedirect;
    QTest::addRow("same: subdomain") << same << "http://a.test/"
                                     << "http://x.a.test/" << NetworkError::OffsiteRedirect;
    QTest::addRow("same: down to http") << same << "https://a.test/"
                                        << "http://a.test/" << NetworkError::InsecureRedirect;
    QTest::addRow("same: ftp on the host") << same << "http://a.test/"
                                           << "ftp://a.test/" << NetworkError::UnsupportedRedirect;
}

void TestHttpClient::redirect_hops()
{
    QFETCH(http_client::Redirects, policy);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(http_client::NetworkError, verdict);
    QCOMPARE(int(http_client::check_redirect(policy, QUrl(from), QUrl(to))), int(verdict));
}

void TestHttpClient::message_safe_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("safe");
    QTest::addRow("Qt's status error")
        << "Error transferring http://user:s3cret@127.0.0.1:8080/dictvoice?audio=a - server "
           "replied: Not Found"
        << "Error transferring http://127.0.0.1:8080/dictvoice?audio=a - server replied: Not Found";
    QTest::addRow("user only") << "see https://me@host.test/x"
                               << "see https://host.test/x";
    QTest::addRow("raw @ in the password") << "http://u:p@ss@host.test/a@b"
                                           << "http://host.test/a@b";
    QTest::addRow("@ only after the path") << "http://host.test/x?to=a@b.test"
                                           << "http://host.test/x?to=a@b.test";
    QTest::addRow("two addresses") << "ftp://a:b@one.test and http://c:d@two.test"
                                   << "ftp://one.test and http://two.test";
    QTest::addRow("line breaks and controls")
        << QStringLiteral("a\r\nb\tc\u2028d\u0085e\u0000f") << "a  b c d e f";
    QTest::addRow("plain") << "Connection refused"
                           << "Connection refused";
}

void TestHttpClient::message_safe()
{
    QFETCH(QString, text);
    QFETCH(QString, safe);
    QCOMPARE(http_client::message_safe(text), safe);
}

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_http_client.moc"
