// The application object that the picture options need for fonts and painting.
// No window is ever shown, so it always runs on the offscreen platform. Qt's own
// notes (a missing runtime folder over ssh or from cron, and the like) are
// dropped: the tool prints only its own messages; Qt's critical errors still
// reach standard error.
#pragma once
#include <QGuiApplication>

#include <memory>

std::unique_ptr<QGuiApplication> MakePictureApplication();
