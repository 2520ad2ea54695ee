// Nothing of WIC is needed to list the decoder's registry keys (see windows.h here).
#pragma once
