#pragma once

#include <QString>
#include <array>

// The User-Agent texts a pronunciation request chooses from.
extern const std::array<const char *, 35> user_agent_list;

// One position of user_agent_list drawn uniformly at random.
QString random_user_agent();
