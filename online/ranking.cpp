#include "online/ranking.h"

std::mutex RANKING_FILES_LOCK;
