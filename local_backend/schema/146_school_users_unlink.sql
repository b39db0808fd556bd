-- The last server step of a school's deletion (142_school_deletion_and_reset.sql): the accounts
-- linked to the school lose that one link by filter, in one transaction, instead of a read and a
-- write per account from the client. Their own accounts and their lists of schools stay.

-- Removes schoolId and schoolName from every users document whose schoolId is the school's id and
-- stamps its updatedAt. Soft-deleted profiles lose the link too: the school is gone for them as
-- well. The number of accounts unlinked; a run again finds none left.
CREATE OR REPLACE FUNCTION public.norvo_unlink_school_users(p_school_id text) RETURNS integer
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' SET statement_timeout = '25s'
AS $$
DECLARE
    now_text text := to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"');
    unlinked integer;
BEGIN
    PERFORM norvo_local.require_active_admin();
    IF p_school_id IS NULL OR p_school_id = '' THEN
        RAISE EXCEPTION 'معرف المدرسة غير صالح.' USING ERRCODE = '22023';
    END IF;
    -- The caller is checked above; the write guard would otherwise look the caller up per row.
    PERFORM set_config('norvo_access.trusted_write', 'on', true);
    UPDATE public.norvo_documents u
    SET data = (u.data - 'schoolId' - 'schoolName') || jsonb_build_object('updatedAt', now_text),
        updated_at = now()
    WHERE u.collection_path = 'users'
      AND u.data OPERATOR(norvo_access.@>) jsonb_build_object('schoolId', p_school_id);
    GET DIAGNOSTICS unlinked = ROW_COUNT;
    PERFORM set_config('norvo_access.trusted_write', 'off', true);
    RETURN unlinked;
END
$$;

REVOKE ALL ON FUNCTION public.norvo_unlink_school_users(text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.norvo_unlink_school_users(text) TO authenticated, service_role;
