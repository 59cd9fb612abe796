/*
 * Fills sample messages with mostly fixed values that the expected bytes and texts of the tests
 * repeat, so changing one here means changing those too.
 */
#include "sample_messages.h"

void fillClientInfo(com::kiv::im::proto::ClientInfo* info)
{
    info->set_platform("WIN");
    info->set_country("cn");
    info->set_int32_5(3);
    info->set_deviceid("0123abcd");
    info->set_device_type("PC");
    info->set_os_version("10.0");
    info->set_int32_4(21);
    info->set_app_version("1.0.0");
}

void fillStatus(app::UserVPNStatusPB* status, int64_t uid, int64_t expire)
{
    status->set_uid(uid);
    status->set_token("tok");
    status->set_int32_4(1);
    status->set_expire(expire);
}

void fillCluster(app::AllotedCluster* cluster, const std::string& name, const std::string& ip, int32_t udpport)
{
    cluster->set_name(name);
    cluster->set_string_3("s3");
    cluster->set_string_4("s4");
    // Appends an address, so a second call on the same cluster would leave two.
    app::AllotedAddress* address = cluster->add_addresses();
    address->set_ip(ip);
    address->set_udpport(udpport);
}
