#pragma once

// What a card notification tells of; the desktop picks the notification's category and sound by it.
enum class DeviceEvent { Added, Removed };
