-- The school's transport switch: transportEnabled of the schools document, which the manager's
-- transport hub follows live. Only an active manager of the school turns it on or off; the switch
-- changes that one field (and updatedAt) and never touches a contractor, driver or student link.
-- The manager's hub reads schools, transport_drivers (by schoolId) and transport_assignments (by
-- driverId) under the read rules of 030 and 072, so no rule is added here.
CREATE OR REPLACE FUNCTION public.norvo_set_transport_enabled(p_school_id text, p_enabled boolean)
    RETURNS jsonb
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    profile jsonb := norvo_transport.active_profile();
    school text := btrim(coalesce(p_school_id, ''));
    stored jsonb;
BEGIN
    IF norvo_transport.text_of(profile, 'role') <> 'manager' THEN
        RAISE EXCEPTION 'تشغيل النقل المدرسي وإيقافه متاحان لمدير المدرسة فقط' USING ERRCODE = '42501';
    END IF;
    IF school = '' OR position('/' in school) > 0 OR NOT (norvo_access.caller() -> 'schools') ? school THEN
        RAISE EXCEPTION 'هذه المدرسة ليست ضمن مدارسك' USING ERRCODE = '42501';
    END IF;
    IF p_enabled IS NULL THEN
        RAISE EXCEPTION 'حدد حالة النقل المدرسي: تشغيل أو إيقاف' USING ERRCODE = '22023';
    END IF;
    -- Locked, so that a write of another procedure between the read and the store is not lost.
    SELECT d.data INTO stored FROM public.norvo_documents d WHERE d.path = 'schools/' || school FOR UPDATE;
    IF stored IS NULL OR jsonb_typeof(stored) <> 'object'
       OR coalesce(stored -> '_deleted', 'false'::jsonb) = 'true'::jsonb THEN
        RAISE EXCEPTION 'المدرسة غير موجودة' USING ERRCODE = '22023';
    END IF;
    PERFORM norvo_access.trusted_store('schools', school, stored
        || jsonb_build_object('transportEnabled', p_enabled, 'updatedAt', norvo_transport.now_text()));
    RETURN jsonb_build_object('schoolId', school, 'transportEnabled', p_enabled);
END
$$;

REVOKE ALL ON FUNCTION public.norvo_set_transport_enabled(text, boolean) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.norvo_set_transport_enabled(text, boolean) TO authenticated, service_role;
