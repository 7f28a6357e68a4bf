// WS-Security as an ONVIF device checks it: the digest, the freshness of
// Created, replayed nonces, what answers without a token, and the users
// file that only its owner may read.
#include <ctype.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClockSeam.h"
#include "OnvifTestClient.h"
#include "sensorcontroller/platform/KTDeviceTime.h"
#include "sensorcontroller/onvif/OnvifUsers.h"

using namespace onviftest;
using namespace sensortest;

namespace {

const char kNotAuthorized[] = "env:Sender/ter:NotAuthorized";
std::string signedEnvelope(const std::string& p_operation)
{
    return envelopeWith(securityHeader(Token()), p_operation);
}

const char kDigestType[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest";

class SecurityTest : public OnvifTest {
protected:
    Reply getSettings(const Token& p_token)
    {
        return m_client->call(kImagingPath, imagingOperation("GetImagingSettings"), p_token);
    }
    static Token withCreated(long long p_nSeconds)
    {
        Token token;
        token.created = isoTime(p_nSeconds);
        return token;
    }
};

TEST_F(SecurityTest, OnlyAFreshTokenOfAKnownUserWithTheRightDigestIsAccepted)
{
    struct Case {
        const char* name;
        Token token;
        bool accepted;
        const char* why;  // in the host's note
    };
    Token wrongPassword;
    wrongPassword.password = "wrong horse";
    Token unknownUser;
    unknownUser.user = "intruder";
    Token plainText;
    plainText.passwordType =
        "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordText";
    Token zoned;
    zoned.created = "2024-05-01T14:00:00+02:00";
    Token whole;
    whole.created = "2024-05-01T12:00:00Z";
    Token garbage;
    garbage.created = "yesterday";
    const Case cases[] = {
        {"right", Token(), true, ""},
        {"wrong password", wrongPassword, false, "wrong password digest"},
        {"unknown user", unknownUser, false, "unknown user 'intruder'"},
        {"password in the clear", plainText, false, "only PasswordDigest"},
        {"another zone", zoned, true, ""},
        {"whole seconds", whole, true, ""},
        {"not a time", garbage, false, "Created"},
        {"just fresh", withCreated(kNow - 300), true, ""},
        {"stale", withCreated(kNow - 301), false, "more than 300 s"},
        {"from the future", withCreated(kNow + 301), false, "more than 300 s"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Reply reply = getSettings(k.token);
        if (k.accepted) {
            EXPECT_TRUE(reply.ok()) << reply.body;
            continue;
        }
        EXPECT_EQ(400, reply.status);
        EXPECT_EQ(kNotAuthorized, reply.faultCodes());
        EXPECT_NE(std::string::npos, reply.note.find(k.why)) << reply.note;
        // Neither the password nor a hint of what was wrong goes to the client.
        EXPECT_EQ(std::string::npos, reply.note.find(k.token.password));
        EXPECT_EQ("Sender not authorized", reply.text("Fault/Reason/Text"));
    }
}

// The device's time read from the platform's clock at and past the ends of
// 32-bit time (set through the test build's seam): a token is fresh within
// the window around it and refused a second outside, and the device tells
// that time.
TEST_F(SecurityTest, FreshnessHoldsAtAndPastTheEndsOf32BitTime)
{
    struct Instant {
        long long seconds;
        const char* date;  // year month day hour minute second, UTC
    } instants[] = {
        {2147483647LL, "2038 1 19 3 14 7"},   {2147483648LL, "2038 1 19 3 14 8"},
        {4294967295LL, "2106 2 7 6 28 15"},   {4294967296LL, "2106 2 7 6 28 16"},
        {9223372036LL, "2262 4 11 23 47 16"},
    };
    const std::string utc = "GetSystemDateAndTimeResponse/SystemDateAndTime/UTCDateTime/";
    for (const Instant& at : instants) {
        SCOPED_TRACE(at.date);
        clockseam::setRealTime(at.seconds);
        long nanoseconds = 0;
        ASSERT_TRUE(getRealTime(m_client->now, nanoseconds));
        EXPECT_TRUE(getSettings(withCreated(at.seconds)).ok());
        EXPECT_TRUE(getSettings(withCreated(at.seconds - 300)).ok());
        EXPECT_TRUE(getSettings(withCreated(at.seconds + 300)).ok());
        EXPECT_EQ(kNotAuthorized, getSettings(withCreated(at.seconds - 301)).faultCodes());
        EXPECT_EQ(kNotAuthorized, getSettings(withCreated(at.seconds + 301)).faultCodes());
        const Reply reply = m_client->callAnonymous(kDevicePath, "<tds:GetSystemDateAndTime/>");
        EXPECT_EQ(at.date, reply.text(utc + "Date/Year") + " " + reply.text(utc + "Date/Month") + " " +
                               reply.text(utc + "Date/Day") + " " + reply.text(utc + "Time/Hour") + " " +
                               reply.text(utc + "Time/Minute") + " " + reply.text(utc + "Time/Second"));
    }
    clockseam::useKernelClock();
}

TEST_F(SecurityTest, ATokenWithoutItsPartsIsRefused)
{
    const std::string parts[] = {
        "<Username>admin</Username><Password Type=\"" + std::string(kDigestType) + "\">AAAA</Password>",
        "<Username>admin</Username><Nonce>AAAAAAAAAAAAAAAAAAAAAA==</Nonce><Created>2024-05-01T12:00:00Z</Created>",
        "<Username>admin</Username><Password Type=\"" + std::string(kDigestType) +
            "\">AAAA</Password><Nonce>!!</Nonce><Created>2024-05-01T12:00:00Z</Created>",
    };
    for (const std::string& part : parts) {
        SCOPED_TRACE(part);
        const std::string header =
            "<Security xmlns=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\">"
            "<UsernameToken>" +
            part + "</UsernameToken></Security>";
        const Reply reply = m_client->post(kImagingPath, envelopeWith(header, imagingOperation("GetImagingSettings")));
        EXPECT_EQ(kNotAuthorized, reply.faultCodes());
    }
    EXPECT_EQ(kNotAuthorized, m_client->callAnonymous(kImagingPath, imagingOperation("GetImagingSettings")).faultCodes());
}

TEST_F(SecurityTest, ANonceIsAcceptedOnce)
{
    Token token;
    token.nonce = "sixteen bytes!!!";
    EXPECT_TRUE(getSettings(token).ok());
    const Reply replayed = getSettings(token);
    EXPECT_EQ(kNotAuthorized, replayed.faultCodes());
    EXPECT_NE(std::string::npos, replayed.note.find("nonce already used")) << replayed.note;
    // Once the nonce is forgotten, its token is too old to pass anyway.
    m_client->now = kNow + 301;
    EXPECT_EQ(kNotAuthorized, getSettings(token).faultCodes());
}

// Each user has a share of the nonce memory. A full share forgets its
// oldest nonce and answers a token no newer than it "busy" (it could be
// its replay), never "not authorised"; a newer token is taken, and other
// users never notice.
TEST_F(SecurityTest, AFullNonceShareNeverRefusesAFreshTokenAndNeverTakesAReplay)
{
    sensoronvif::OnvifSetup setup = setupFor(*m_h);
    setup.limits.nonceCapacity = 2;
    std::string error;
    ASSERT_TRUE(setup.users.add("viewer", "Tr0mbone", error)) << error;
    sensoronvif::OnvifDevice device(setup);
    OnvifTestClient client(device);
    const std::string operation = imagingOperation("GetStatus");
    Token first = withCreated(kNow - 1);
    first.nonce = "the first nonce!";
    EXPECT_TRUE(client.call(kImagingPath, operation, first).ok());
    EXPECT_TRUE(client.call(kImagingPath, operation).ok());
    EXPECT_TRUE(client.call(kImagingPath, operation).ok()) << "the first nonce is forgotten to make room";
    const Reply replayed = client.call(kImagingPath, operation, first);
    EXPECT_EQ("env:Receiver/ter:Action", replayed.faultCodes()) << replayed.body;
    EXPECT_NE(std::string::npos, replayed.body.find("busy")) << replayed.body;
    EXPECT_NE(std::string::npos, replayed.note.find("cannot be told from its replay")) << replayed.note;
    Token viewer;
    viewer.user = "viewer";
    viewer.password = "Tr0mbone";
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(client.call(kImagingPath, operation, viewer).ok()) << "another user's share is its own";
    client.now = kNow + 1;
    EXPECT_TRUE(client.call(kImagingPath, operation, withCreated(kNow + 1)).ok()) << "a newer token is taken";
}

// The rules at their edges: each case would pass if its rule were weakened
// by a byte, a second or a letter.
TEST_F(SecurityTest, EachRuleHoldsAtItsEdge)
{
    const std::string operation = imagingOperation("GetStatus");
    // The digest differs from the right one in its last byte only.
    Token token;
    token.nonce = "nonce at the end";
    token.created = isoTime(kNow);
    const std::string digest = passwordDigest(token.nonce, token.created, token.password);
    std::string material = token.nonce + token.created + token.password;
    std::string bytes(20, '\0');
    ASSERT_EQ(1, EVP_Digest(material.data(), material.size(), reinterpret_cast<unsigned char*>(&bytes[0]), nullptr,
                            EVP_sha1(), nullptr));
    ASSERT_EQ(digest, base64(bytes));
    bytes.back() = static_cast<char>(bytes.back() ^ 1);
    std::string lastByteWrong = securityHeader(token);
    lastByteWrong.replace(lastByteWrong.find(digest), digest.size(), base64(bytes));
    const Reply wrongTail = m_client->post(kImagingPath, envelopeWith(lastByteWrong, operation));
    EXPECT_EQ(kNotAuthorized, wrongTail.faultCodes()) << "the whole digest is compared";

    // A wrong password does not burn the nonce for the client that knows it.
    Token wrong = token;
    wrong.password = "not the password";
    EXPECT_EQ(kNotAuthorized, m_client->call(kImagingPath, operation, wrong).faultCodes());
    EXPECT_TRUE(m_client->call(kImagingPath, operation, token).ok()) << "the nonce is remembered after the digest";

    // A token at the very end of the window is fresh, and its replay is
    // still refused then.
    Token edge = withCreated(kNow - 300);
    edge.nonce = "at window's edge";
    EXPECT_TRUE(m_client->call(kImagingPath, operation, edge).ok());
    EXPECT_EQ(kNotAuthorized, m_client->call(kImagingPath, operation, edge).faultCodes());
    Token future = withCreated(kNow + 300);
    future.nonce = "from the future!";
    EXPECT_TRUE(m_client->call(kImagingPath, operation, future).ok());
    m_client->now = kNow + 600;
    EXPECT_EQ(kNotAuthorized, m_client->call(kImagingPath, operation, future).faultCodes())
        << "remembered for the whole window after its Created";
    m_client->now = kNow;

    // User names are exact.
    Token shouted;
    shouted.user = std::string(kUser);
    for (char& c : shouted.user)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    ASSERT_NE(shouted.user, std::string(kUser));
    EXPECT_EQ(kNotAuthorized, m_client->call(kImagingPath, operation, shouted).faultCodes());
}

// A host's gate as serve's is: busy when told so, else the operation with
// the device to itself; what it was asked to run is kept.
class RecordingGate : public sensoronvif::OnvifChannelGate {
public:
    struct Entry {
        int channelId;
        bool changes;
        bool ran;
    };
    bool runOn(int channelId, bool changes, const std::function<sensoronvif::OnvifResponse()>& operation,
               sensoronvif::OnvifResponse& reply) override
    {
        entries.push_back({channelId, changes, !busy});
        if (busy)
            return false;
        reply = operation();
        return true;
    }
    bool busy = false;
    std::vector<Entry> entries;
};

// Through a host's gate: a token that is wrong or stale is refused before
// the gate is asked for (no lock for what can be checked without one); a
// nonce is remembered only inside it, so a client told the device is busy
// sends the same request again and is answered, once; the gate is told
// the channel (its channelId, not its place) the operation addresses.
TEST_F(SecurityTest, TheHostsGateSeesOnlyCorrectlySignedRequestsAndTheirChannel)
{
    sensoronvif::OnvifDevice device(setupFor(*m_h, 3));
    RecordingGate gate;
    auto post = [&](const std::string& body) {
        const sensoronvif::OnvifResponse response = device.handle({kImagingPath, body, kNow, "127.0.0.1"}, gate);
        Reply reply;
        reply.status = response.status;
        reply.body = response.body;
        reply.document = std::make_shared<TiXmlDocument>();
        reply.document->Parse(response.body.c_str());
        return reply;
    };
    const std::string settings = imagingOperation("GetImagingSettings");
    Token wrong;
    wrong.password = "not the password";
    EXPECT_EQ(kNotAuthorized, post(envelopeWith(securityHeader(wrong), settings)).faultCodes());
    EXPECT_EQ(kNotAuthorized, post(envelopeWith(securityHeader(withCreated(kNow - 301)), settings)).faultCodes());
    EXPECT_EQ(kNotAuthorized, post(envelopeWith("", settings)).faultCodes());
    EXPECT_TRUE(gate.entries.empty()) << gate.entries.size() << " refused requests asked for the gate";

    Token token;
    token.nonce = "told it is busy.";
    const std::string request = envelopeWith(securityHeader(token), settings);
    gate.busy = true;
    Reply reply = post(request);
    EXPECT_EQ(500, reply.status);
    EXPECT_EQ("env:Receiver/ter:Action", reply.faultCodes()) << reply.body;
    gate.busy = false;
    reply = post(request);
    ASSERT_TRUE(reply.ok()) << "the busy answer spent the nonce: " << reply.body;
    EXPECT_NE("<absent>", reply.text("GetImagingSettingsResponse/ImagingSettings/Brightness")) << reply.body;
    EXPECT_EQ(kNotAuthorized, post(request).faultCodes()) << "a replay once the device took the request";

    reply = post(signedEnvelope(setSettings("<tt:Brightness>70</tt:Brightness>")));
    EXPECT_TRUE(reply.ok()) << reply.body;
    reply = post(signedEnvelope(imagingOperation("GetStatus", "", "VideoSource_9")));
    EXPECT_EQ("env:Sender/ter:InvalidArgVal/ter:NoSource", reply.faultCodes()) << reply.body;
    // Busy, taken, the replay (refused inside: the nonce memory is the
    // gate's), the change, and the source the device lacks.
    std::vector<std::vector<int> > seen;
    for (const RecordingGate::Entry& entry : gate.entries)
        seen.push_back({entry.channelId, entry.changes, entry.ran});
    EXPECT_EQ((std::vector<std::vector<int> >{{3, 0, 0}, {3, 0, 1}, {3, 0, 1}, {3, 1, 1}, {0, 0, 1}}), seen);
}

TEST_F(SecurityTest, OnlyWhatTheStandardAllowsAnswersWithoutAToken)
{
    struct Case {
        const char* path;
        const char* operation;
        bool open;
    };
    const Case cases[] = {
        {kDevicePath, "<tds:GetSystemDateAndTime/>", true},
        {kDevicePath, "<tds:GetCapabilities/>", true},
        {kDevicePath, "<tds:GetServices><tds:IncludeCapability>false</tds:IncludeCapability></tds:GetServices>", true},
        {kImagingPath, "<timg:GetServiceCapabilities/>", true},
        {kDevicePath, "<tds:GetDeviceInformation/>", false},
        {kMediaPath, "<trt:GetProfiles/>", false},
        {kMediaPath, "<trt:GetVideoSources/>", false},
        {kImagingPath, "<timg:GetPresets><timg:VideoSourceToken>VideoSource_1</timg:VideoSourceToken></timg:GetPresets>",
         false},
        {kImagingPath, "<timg:Stop><timg:VideoSourceToken>VideoSource_1</timg:VideoSourceToken></timg:Stop>", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.operation);
        const Reply anonymous = m_client->callAnonymous(k.path, k.operation);
        if (k.open)
            EXPECT_TRUE(anonymous.ok()) << anonymous.body;
        else
            EXPECT_EQ(kNotAuthorized, anonymous.faultCodes());
        EXPECT_TRUE(m_client->call(k.path, k.operation).ok());
    }
    EXPECT_EQ(0u, processorCalls());
}

TEST_F(SecurityTest, WithoutUsersNothingIsAuthorized)
{
    sensoronvif::OnvifSetup setup = setupFor(*m_h);
    setup.users = sensoronvif::OnvifUsers();
    sensoronvif::OnvifDevice device(setup);
    OnvifTestClient client(device);
    EXPECT_EQ(kNotAuthorized, client.call(kImagingPath, imagingOperation("GetImagingSettings")).faultCodes());
    EXPECT_TRUE(client.callAnonymous(kDevicePath, "<tds:GetSystemDateAndTime/>").ok());
}

TEST(OnvifUsersFile, OnlyAPrivateWellFormedFileIsLoaded)
{
    TestRoot root;
    struct Case {
        const char* name;
        std::string content;
        mode_t mode;
        const char* error;  // empty: loads
        size_t users;
    };
    const Case cases[] = {
        {"one user", "admin:S3cret-pw\n", 0600, "", 1},
        {"comments, blanks, colons in passwords, CRLF",
         "# users\n\nadmin:a:b\r\noperator:S3cret-pw\n", 0600, "", 2},
        {"group may read", "admin:S3cret-pw\n", 0640, "group or others", 0},
        {"others may read", "admin:S3cret-pw\n", 0604, "group or others", 0},
        {"group may write", "admin:S3cret-pw\n", 0620, "group or others", 0},
        {"no colon", "admin S3cret-pw\n", 0600, ":1: no ':'", 0},
        {"listed twice", "admin:x\nadmin:S3cret-pw\n", 0600, ":2: user 'admin' is listed twice", 0},
        {"bad name", "ad min:S3cret-pw\n", 0600, ":1: a user name has only", 0},
        {"empty password", "admin:\n", 0600, ":1: a password has 1 to 64", 0},
        {"control character", "admin:S3cret\tpw\n", 0600, ":1: a password has only printable", 0},
        {"too large", std::string(70 * 1024, '#'), 0600, "larger than", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        root.write("/etc/onvif-users", k.content);
        const std::string path = root.path("/etc/onvif-users");
        ASSERT_EQ(0, chmod(path.c_str(), k.mode));
        sensoronvif::OnvifUsers users;
        std::string error;
        ASSERT_TRUE(users.add("previous", "kept", error));
        const bool loaded = users.loadFile(path, error);
        EXPECT_EQ(k.error[0] == '\0', loaded) << error;
        if (loaded) {
            EXPECT_EQ(k.users, users.size());
            EXPECT_EQ(nullptr, users.passwordOf("previous"));
        } else {
            EXPECT_NE(std::string::npos, error.find(k.error)) << error;
            EXPECT_EQ(std::string::npos, error.find("S3cret")) << error;
            // A refused file leaves the table as it was.
            ASSERT_NE(nullptr, users.passwordOf("previous"));
            EXPECT_EQ("kept", *users.passwordOf("previous"));
        }
    }
    sensoronvif::OnvifUsers users;
    std::string error;
    root.write("/etc/onvif-users", "# users\n\nadmin:a:b\r\n");
    chmod(root.path("/etc/onvif-users").c_str(), 0600);
    ASSERT_TRUE(users.loadFile(root.path("/etc/onvif-users"), error));
    EXPECT_EQ("a:b", *users.passwordOf("admin"));
    EXPECT_FALSE(users.loadFile(root.path("/etc"), error));
    EXPECT_NE(std::string::npos, error.find("not a regular file")) << error;
    EXPECT_FALSE(users.loadFile(root.path("/etc/none"), error));
    EXPECT_NE(std::string::npos, error.find("/etc/none")) << error;
    // A private file of another user: that user could add users of this device.
    if (geteuid() == 0) {
        ASSERT_EQ(0, chown(root.path("/etc/onvif-users").c_str(), 65534, 65534));
        EXPECT_FALSE(users.loadFile(root.path("/etc/onvif-users"), error));
        EXPECT_NE(std::string::npos, error.find("owned by another user")) << error;
    }
}

}  // namespace
