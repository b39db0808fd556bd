#include "qr/norvo_qr_reader.h"

// Stand-in until the decoder lands.
QStringList NorvoQrReader::read(const QImage &)
{
    return {};
}
