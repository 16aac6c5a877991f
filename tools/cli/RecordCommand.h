// `corvanta-cli devices` and `corvanta-cli record`: the capturer's engine from the
// command line, driven through a hub with the same commands the top panel sends.
#pragma once

int RunDevicesCommand(int argc, char** argv);
int RunRecordCommand(int argc, char** argv);

#define ZV_DEVICES_USAGE "devices"
#define ZV_RECORD_USAGE \
    "record --rate R --bits 8|16|24 --channels 1|2 --seconds S [--device NAME|NUMBER] OUT.wav"
