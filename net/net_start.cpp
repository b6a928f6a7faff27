// Stand-in for the network game start until the network game lands: no network game is ever set up.
#include "net_start.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "i_system.h"
#include "m_argv.h"
#include "m_misc.h"
#include "net_client.h"
#include "net_log.h"

static const char *const adjectives[] = {
    "Grumpy",    "Ecstatic",  "Surly",     "Prepared",      "Crafty",     "Alert",     "Sluggish",
    "Testy",     "Reluctant", "Languid",   "Passive",       "Pacifist",   "Aggressive", "Hostile",
    "Bubbly",    "Giggly",    "Laughing",  "Crying",        "Frowning",   "Torpid",    "Lethargic",
    "Manic",     "Patient",   "Protective", "Philosophical", "Enquiring", "Debating",  "Furious",
    "Laid-Back", "Easy-Going", "Cromulent", "Excitable",    "Tired",      "Exhausted", "Ruminating",
    "Redundant", "Sporty",    "Ginger",    "Scary",         "Posh",       "Baby",
};
static const char *const nouns[] = {
    "Turv",     "Cacodemon", "Arch-Vile", "Cyberdemon", "Imp",      "Demon",    "Mancubus", "Arachnotron", "Baron",
    "Knight",   "Revenant",  "Ettin",     "Maulotaur",  "Centaur",  "Afrit",    "Serpent",  "Disciple",    "Gargoyle",
    "Golem",    "Lich",      "Sentinel",  "Acolyte",    "Templar",  "Reaver",   "Spectre",
};
static_assert(sizeof(adjectives) / sizeof(adjectives[0]) == 41);
static_assert(sizeof(nouns) / sizeof(nouns[0]) == 25);

char *NET_RandomPlayerName()
{
    srand((unsigned)time(nullptr));
    const char *adjective = adjectives[rand() % 41];
    const char *noun = nouns[rand() % 25];
    return M_StringJoin(adjective, " ", noun, nullptr);
}

void NET_Init()
{
    NET_OpenDebugLog();
}

int32_t D_InitNetGame(NetConnectData *)
{
    I_AddExitFunction(D_LeaveNetGame, 1);

    // Asking for a network game cannot be honoured yet: say so rather than
    // silently starting alone.
    static const char *const options[] = {"-server", "-privateserver", "-autojoin", "-connect"};
    for (const char *option : options)
        if (M_FindArg(option) > 0)
            I_Error("D_InitNetGame: network games are not available in this build (%s)", option);
    return 0;
}
