-- Change feed of the document table for the realtime surface. Each row change is kept for a
-- while under an id and only the id goes out by NOTIFY: payloads are limited to 8000 bytes,
-- less than a document with a logo holds, and the server reads the whole change by its id.
CREATE SCHEMA IF NOT EXISTS norvo_local;
REVOKE ALL ON SCHEMA norvo_local FROM PUBLIC;

CREATE TABLE IF NOT EXISTS norvo_local.document_changes (
    id bigserial PRIMARY KEY,
    type text NOT NULL CHECK (type IN ('INSERT', 'UPDATE', 'DELETE')),
    record jsonb,
    old_record jsonb,
    commit_timestamp timestamptz NOT NULL DEFAULT now()
);
-- Change ids never repeat, not even after a test reset empties the table (RESTART IDENTITY only
-- restarts owned sequences): a notification still on its way names no other change.
ALTER SEQUENCE norvo_local.document_changes_id_seq OWNED BY NONE;
CREATE INDEX IF NOT EXISTS norvo_local_document_changes_time_idx
    ON norvo_local.document_changes (commit_timestamp);
-- The rows' data apart from their other columns: kept as the document table stores it, a write of
-- a large document neither rebuilds nor compresses it a second time.
ALTER TABLE norvo_local.document_changes ADD COLUMN IF NOT EXISTS data jsonb;
ALTER TABLE norvo_local.document_changes ADD COLUMN IF NOT EXISTS old_data jsonb;

-- The JSON text of a changed row as subscribers get it: its columns with its data put back. Rows
-- of earlier versions carry their data inside.
CREATE OR REPLACE FUNCTION norvo_local.change_row_text(p_row jsonb, p_data jsonb) RETURNS text
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT CASE
        WHEN p_row IS NULL THEN NULL
        WHEN p_row ? 'data' THEN p_row::text
        ELSE left(p_row::text, -1) || CASE WHEN p_row = '{}'::jsonb THEN '' ELSE ', ' END
             || '"data": ' || coalesce(p_data::text, 'null') || '}'
    END
$$;
REVOKE ALL ON FUNCTION norvo_local.change_row_text(jsonb, jsonb) FROM PUBLIC;

-- Runs as its owner: the callers' roles may write documents but not read the feed's table.
-- Generic plans: a custom plan would take the data in as a constant, and a constant is always
-- unpacked from its compressed storage (and then compressed again on the way in).
CREATE OR REPLACE FUNCTION norvo_local.document_changed() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' SET plan_cache_mode = force_generic_plan
AS $$
DECLARE
    change_id bigint;
    new_data jsonb;
    old_data jsonb;
BEGIN
    -- The data goes in a column of its own as it is stored (a row of the document table holds
    -- only a reference to a large value): turning it into part of the row's JSON would rebuild it
    -- element by element, and the change table would compress it all over again.
    IF TG_OP <> 'DELETE' THEN
        new_data := NEW.data;
        NEW.data := NULL;
    END IF;
    IF TG_OP <> 'INSERT' THEN
        old_data := OLD.data;
        OLD.data := NULL;
    END IF;
    INSERT INTO norvo_local.document_changes (type, record, data, old_record, old_data)
    VALUES (TG_OP,
            CASE WHEN TG_OP <> 'DELETE' THEN to_jsonb(NEW) - 'data' END, new_data,
            CASE WHEN TG_OP <> 'INSERT' THEN to_jsonb(OLD) - 'data' END, old_data)
    RETURNING id INTO change_id;
    PERFORM pg_notify('norvo_document_changes', change_id::text);
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION norvo_local.document_changed() FROM PUBLIC;

DROP TRIGGER IF EXISTS norvo_documents_changed ON public.norvo_documents;
CREATE TRIGGER norvo_documents_changed
    AFTER INSERT OR UPDATE OR DELETE ON public.norvo_documents
    FOR EACH ROW EXECUTE FUNCTION norvo_local.document_changed();
