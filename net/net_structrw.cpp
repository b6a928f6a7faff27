/*
 * Turns game settings, tic command differences, connect data, the protocol list and waiting-room
 * state into packet bytes and back. Apart from flags and counts nothing in the bytes says which
 * field comes next, so a Put function and its Get partner agree only through the order and width
 * of their calls. Readers give up at the first failed read, and a record may by then be partly
 * filled. A tic command passes through NET_TicDiffBuild, NET_PutTicDiff, NET_GetTicDiff and
 * NET_TicDiffApply, and both ends need the same base command and the same shorttics value.
 */
#include "net_structrw.h"

#include <cstring>

#include "m_misc.h"
#include "net_packet.h"

// Each field takes one byte except the timer, which takes four. A skill, loadgame or consoleplayer
// of -1 goes out as byte 0xFF, and the reader's signed reads turn it back into -1.
void NET_PutGameSettings(NetPacket *packet, const NetGameSettings *s)
{
    NET_PutByte(packet, (uint32_t)s->dup);
    NET_PutByte(packet, (uint32_t)s->extratics);
    NET_PutByte(packet, (uint32_t)s->deathmatch);
    NET_PutByte(packet, (uint32_t)s->nomonsters);
    NET_PutByte(packet, (uint32_t)s->fast);
    NET_PutByte(packet, (uint32_t)s->respawn);
    NET_PutByte(packet, (uint32_t)s->episode);
    NET_PutByte(packet, (uint32_t)s->map);
    NET_PutByte(packet, (uint32_t)s->skill);
    NET_PutByte(packet, (uint32_t)s->gameversion);
    NET_PutByte(packet, (uint32_t)s->shorttics);
    NET_PutByte(packet, (uint32_t)s->newsync);
    NET_PutLongBE(packet, (uint32_t)s->timer);
    NET_PutByte(packet, (uint32_t)s->loadgame);
    NET_PutByte(packet, (uint32_t)s->reserved);
    NET_PutByte(packet, (uint32_t)s->num_players);
    NET_PutByte(packet, (uint32_t)s->consoleplayer);
    // The num_players byte written above tells the reader how many parameters follow. Both sides
    // apply the same upper limit, so they stay in step.
    for (int32_t i = 0; i < s->num_players && i < NET_MAX_PLAYERS_WIRE; ++i)
        NET_PutByte(packet, (uint32_t)s->player_params[i]);
}

// Goes through a temporary because NET_GetByte delivers a uint32_t while the records hold int32_t.
// A failed read leaves *field as it was; a good one gives 0 to 255.
static bool GetByteInto(NetPacket *packet, int32_t *field)
{
    uint32_t value;
    if (!NET_GetByte(packet, &value))
        return false;
    *field = (int32_t)value;
    return true;
}

// The && chain runs left to right and stops at the first failure, so the order of its terms is the
// wire order and has to match NET_PutGameSettings. After a false return some fields are new and
// others old.
bool NET_GetGameSettings(NetPacket *packet, NetGameSettings *s)
{
    uint32_t timer;
    bool ok = GetByteInto(packet, &s->dup) && GetByteInto(packet, &s->extratics) &&
              GetByteInto(packet, &s->deathmatch) && GetByteInto(packet, &s->nomonsters) &&
              GetByteInto(packet, &s->fast) && GetByteInto(packet, &s->respawn) &&
              GetByteInto(packet, &s->episode) && GetByteInto(packet, &s->map) &&
              NET_GetSignedByte(packet, &s->skill) && GetByteInto(packet, &s->gameversion) &&
              GetByteInto(packet, &s->shorttics) && GetByteInto(packet, &s->newsync) &&
              NET_GetLongBE(packet, &timer) && NET_GetSignedByte(packet, &s->loadgame) &&
              GetByteInto(packet, &s->reserved) && GetByteInto(packet, &s->num_players) &&
              NET_GetSignedByte(packet, &s->consoleplayer);
    if (!ok)
        return false;
    s->timer = (int32_t)timer;
    // The count came from the packet, so the fixed limit is what bounds the index: a count of 20
    // still reads eight parameters.
    for (int32_t i = 0; i < s->num_players && i < NET_MAX_PLAYERS_WIRE; ++i)
        if (!GetByteInto(packet, &s->player_params[i]))
            return false;
    return true;
}

// Writes the flags first, since the reader learns from them which fields follow, then the flagged
// fields in an order that NET_GetTicDiff repeats. A difference without flags is a single byte.
void NET_PutTicDiff(NetPacket *packet, const TicDiff *diff, bool shorttics)
{
    const TicCommand &c = diff->cmd;
    NET_PutByte(packet, diff->diff);
    if (diff->diff & NET_TICDIFF_FORWARD)
        NET_PutByte(packet, (uint32_t)c.forward_move);
    if (diff->diff & NET_TICDIFF_SIDE)
        NET_PutByte(packet, (uint32_t)c.side_move);
    if (diff->diff & NET_TICDIFF_TURN) {
        // Short turns keep only the high part of the angle. A turn of 1000 is sent as 1000 / 256 =
        // 3 and comes back as 768; division truncates toward zero, so -1000 comes back as -768.
        if (shorttics)
            NET_PutByte(packet, (uint32_t)(c.turn / 256));
        else
            NET_PutShortBE(packet, (uint32_t)c.turn);
    }
    if (diff->diff & NET_TICDIFF_BUTTONS)
        NET_PutByte(packet, c.buttons);
    if (diff->diff & NET_TICDIFF_CONSIST)
        NET_PutByte(packet, c.consistency);
    if (diff->diff & NET_TICDIFF_CHATCHAR)
        NET_PutByte(packet, c.chat_char);
    // One flag covers both fields, so they travel together even when just one of them matters.
    if (diff->diff & NET_TICDIFF_EXTRA_CD) {
        NET_PutByte(packet, c.extra_c);
        NET_PutByte(packet, c.extra_d);
    }
    if (diff->diff & NET_TICDIFF_EXTRA_AB) {
        NET_PutByte(packet, c.extra_a);
        NET_PutShortBE(packet, (uint32_t)c.extra_b);
    }
}

// Fields without a flag keep whatever the caller's diff held before, so they may be used only
// after testing the flag, as NET_TicDiffApply does.
bool NET_GetTicDiff(NetPacket *packet, TicDiff *diff, bool shorttics)
{
    uint32_t flags, b;
    int32_t s;
    if (!NET_GetByte(packet, &flags))
        return false;
    diff->diff = flags;
    TicCommand &c = diff->cmd;
    if (flags & NET_TICDIFF_FORWARD) {
        if (!NET_GetSignedByte(packet, &s))
            return false;
        c.forward_move = (int8_t)s;
    }
    if (flags & NET_TICDIFF_SIDE) {
        if (!NET_GetSignedByte(packet, &s))
            return false;
        c.side_move = (int8_t)s;
    }
    if (flags & NET_TICDIFF_TURN) {
        if (shorttics) {
            if (!NET_GetSignedByte(packet, &s))
                return false;
            // Undoes the division by 256 in NET_PutTicDiff: byte 0xFD is read as -3 and gives
            // -768. A signed byte times 256 lies between -32768 and 32512, which fits int16_t.
            c.turn = (int16_t)(s * 256);
        } else {
            if (!NET_GetSignedShortBE(packet, &s))
                return false;
            c.turn = (int16_t)s;
        }
    }
    if (flags & NET_TICDIFF_BUTTONS) {
        if (!NET_GetByte(packet, &b))
            return false;
        c.buttons = (uint8_t)b;
    }
    if (flags & NET_TICDIFF_CONSIST) {
        if (!NET_GetByte(packet, &b))
            return false;
        c.consistency = (uint8_t)b;
    }
    if (flags & NET_TICDIFF_CHATCHAR) {
        if (!NET_GetByte(packet, &b))
            return false;
        c.chat_char = (uint8_t)b;
    }
    if (flags & NET_TICDIFF_EXTRA_CD) {
        uint32_t d;
        // Both bytes are read before either is stored, so a packet that ends between them leaves
        // the pair unchanged.
        if (!NET_GetByte(packet, &b) || !NET_GetByte(packet, &d))
            return false;
        c.extra_c = (uint8_t)b;
        c.extra_d = (uint8_t)d;
    }
    if (flags & NET_TICDIFF_EXTRA_AB) {
        uint32_t w;
        if (!NET_GetByte(packet, &b) || !NET_GetShortBE(packet, &w))
            return false;
        c.extra_a = (uint8_t)b;
        c.extra_b = (int32_t)w;
    }
    return true;
}

// Copies the whole new command and marks the fields the receiver cannot take from its own copy of
// the old one. Lasting fields are marked when they differ; chat_char, extra_d and extra_b are
// marked when non-zero, because NET_TicDiffApply sets them to 0 when their flag is missing.
TicDiff NET_TicDiffBuild(const TicCommand *old_cmd, const TicCommand *new_cmd)
{
    TicDiff diff;
    diff.diff = 0;
    diff.cmd = *new_cmd;
    if (old_cmd->forward_move != new_cmd->forward_move)
        diff.diff |= NET_TICDIFF_FORWARD;
    if (old_cmd->side_move != new_cmd->side_move)
        diff.diff |= NET_TICDIFF_SIDE;
    if (old_cmd->turn != new_cmd->turn)
        diff.diff |= NET_TICDIFF_TURN;
    if (old_cmd->buttons != new_cmd->buttons)
        diff.diff |= NET_TICDIFF_BUTTONS;
    if (old_cmd->consistency != new_cmd->consistency)
        diff.diff |= NET_TICDIFF_CONSIST;
    // Tested against zero and not against the old command: the same character in two tics running
    // has to be sent twice, or the second tic would arrive with 0.
    if (new_cmd->chat_char != 0)
        diff.diff |= NET_TICDIFF_CHATCHAR;
    // With extra_c at 5 in both commands and extra_d at 0 nothing is marked; with extra_d at 2 the
    // flag is set and the unchanged 5 is sent along.
    if (old_cmd->extra_c != new_cmd->extra_c || new_cmd->extra_d != 0)
        diff.diff |= NET_TICDIFF_EXTRA_CD;
    if (old_cmd->extra_a != new_cmd->extra_a || new_cmd->extra_b != 0)
        diff.diff |= NET_TICDIFF_EXTRA_AB;
    return diff;
}

// The base has to equal the old command given to NET_TicDiffBuild, since each lasting field
// without a flag is taken from it.
TicCommand NET_TicDiffApply(const TicCommand *base, const TicDiff *diff)
{
    TicCommand out = *base;
    const TicCommand &d = diff->cmd;
    uint32_t f = diff->diff;
    if (f & NET_TICDIFF_FORWARD)
        out.forward_move = d.forward_move;
    if (f & NET_TICDIFF_SIDE)
        out.side_move = d.side_move;
    if (f & NET_TICDIFF_TURN)
        out.turn = d.turn;
    if (f & NET_TICDIFF_BUTTONS)
        out.buttons = d.buttons;
    if (f & NET_TICDIFF_CONSIST)
        out.consistency = d.consistency;
    out.chat_char = (f & NET_TICDIFF_CHATCHAR) ? d.chat_char : 0;
    if (f & NET_TICDIFF_EXTRA_CD) {
        out.extra_c = d.extra_c;
        out.extra_d = d.extra_d;
    } else {
        // extra_c carries over from the base, but extra_d counts for one tic only and must not
        // repeat.
        out.extra_d = 0;
    }
    if (f & NET_TICDIFF_EXTRA_AB) {
        out.extra_a = d.extra_a;
        out.extra_b = d.extra_b;
    } else {
        out.extra_b = 0;
    }
    return out;
}

void NET_PutConnectData(NetPacket *packet, const NetConnectData *data)
{
    NET_PutByte(packet, (uint32_t)data->gamemode);
    NET_PutByte(packet, (uint32_t)data->gamemission);
    NET_PutByte(packet, (uint32_t)data->shorttics);
    NET_PutByte(packet, (uint32_t)data->drone);
    NET_PutByte(packet, (uint32_t)data->max_players);
    NET_PutByte(packet, (uint32_t)data->is_freevorn);
    // The digests go out as raw bytes without a length, so the array size is part of the format.
    for (uint8_t b : data->wad_sha1)
        NET_PutByte(packet, b);
    for (uint8_t b : data->deh_sha1)
        NET_PutByte(packet, b);
    NET_PutByte(packet, (uint32_t)data->player_param);
}

bool NET_GetConnectData(NetPacket *packet, NetConnectData *data)
{
    return GetByteInto(packet, &data->gamemode) && GetByteInto(packet, &data->gamemission) &&
           GetByteInto(packet, &data->shorttics) && GetByteInto(packet, &data->drone) &&
           GetByteInto(packet, &data->max_players) && GetByteInto(packet, &data->is_freevorn) &&
           NET_GetDigest(packet, data->wad_sha1) && NET_GetDigest(packet, data->deh_sha1) &&
           GetByteInto(packet, &data->player_param);
}

void NET_PutProtocolList(NetPacket *packet)
{
    // Number of names that follow; it has to change together with the strings written below it.
    NET_PutByte(packet, 1);
    NET_PutString(packet, NET_PROTOCOL_NAME);
}

// Reads on after a match so that the packet's read position ends behind the whole list. A list
// that breaks off early is unknown even if the wanted name was already seen.
int32_t NET_GetProtocolChoice(NetPacket *packet)
{
    uint32_t count;
    if (!NET_GetByte(packet, &count) || count == 0)
        return NET_PROTOCOL_UNKNOWN;
    bool found = false;
    for (uint32_t i = 0; i < count; ++i) {
        const char *name = NET_GetString(packet);
        if (name == nullptr)
            return NET_PROTOCOL_UNKNOWN;
        if (std::strcmp(name, NET_PROTOCOL_NAME) == 0)
            found = true;
    }
    return found ? NET_PROTOCOL_VORN : NET_PROTOCOL_UNKNOWN;
}

void NET_PutWaitData(NetPacket *packet, const NetWaitData *data)
{
    NET_PutByte(packet, (uint32_t)data->num_players);
    NET_PutByte(packet, (uint32_t)data->num_drones);
    NET_PutByte(packet, (uint32_t)data->ready_players);
    NET_PutByte(packet, (uint32_t)data->max_players);
    NET_PutByte(packet, (uint32_t)data->is_controller);
    NET_PutByte(packet, (uint32_t)data->consoleplayer);
    // Name and address alternate for each player, and NET_GetWaitData reads them in the same
    // pairs.
    for (int32_t i = 0; i < data->num_players && i < NET_MAX_PLAYERS_WIRE; ++i) {
        NET_PutString(packet, data->player_names[i]);
        NET_PutString(packet, data->player_addrs[i]);
    }
    for (uint8_t b : data->wad_sha1)
        NET_PutByte(packet, b);
    for (uint8_t b : data->deh_sha1)
        NET_PutByte(packet, b);
    NET_PutByte(packet, (uint32_t)data->is_freevorn);
}

// A text of at most NET_MAX_NAME_LEN characters copied into out.
static bool GetShortText(NetPacket *packet, char out[NET_MAX_NAME_LEN + 1])
{
    const char *text = NET_GetCleanString(packet);
    // Too long a text is refused, not cut, so the copy below never shortens one. The extra byte in
    // out is for the terminator.
    if (text == nullptr || std::strlen(text) > (size_t)NET_MAX_NAME_LEN)
        return false;
    M_CopyBounded(out, text, NET_MAX_NAME_LEN + 1);
    return true;
}

bool NET_GetWaitData(NetPacket *packet, NetWaitData *data)
{
    if (!GetByteInto(packet, &data->num_players) || !GetByteInto(packet, &data->num_drones) ||
        !GetByteInto(packet, &data->ready_players) || !GetByteInto(packet, &data->max_players) ||
        !GetByteInto(packet, &data->is_controller) || !NET_GetSignedByte(packet, &data->consoleplayer))
        return false;
    // the name slots hold 8; more would be read past them
    if (data->num_players > NET_MAX_PLAYERS_WIRE)
        return false;
    // Clears the slots beyond the current players too, so names from an earlier packet do not
    // linger: with two players, slots 2 to 7 end up empty.
    std::memset(data->player_names, 0, sizeof(data->player_names));
    std::memset(data->player_addrs, 0, sizeof(data->player_addrs));
    for (int32_t i = 0; i < data->num_players; ++i)
        if (!GetShortText(packet, data->player_names[i]) || !GetShortText(packet, data->player_addrs[i]))
            return false;
    return NET_GetDigest(packet, data->wad_sha1) && NET_GetDigest(packet, data->deh_sha1) &&
           GetByteInto(packet, &data->is_freevorn);
}
