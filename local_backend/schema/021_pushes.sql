-- Pushes accepted by the send-notification-dovrane function. Nothing is delivered to devices
-- locally; tests read what would have been sent.
--   recipients: the JSON array of external ids, or the text "broadcast".
CREATE SCHEMA IF NOT EXISTS norvo_local;

CREATE TABLE IF NOT EXISTS norvo_local.pushes (
    id bigserial PRIMARY KEY,
    sender text NOT NULL,
    recipients jsonb NOT NULL,
    body jsonb NOT NULL,
    created_at timestamptz NOT NULL DEFAULT now()
);
