// The languages of the suite's texts, as the message tables number them.
#pragma once

#define IDIOMA_CATALA 0
#define IDIOMA_ANGLES 1
#define IDIOMA_CASTELLA 2
#define IDIOMA_CAP 3
